// An oracle for the number services: glibc's own reading (strtod_l) and
// printing (snprintf) of numbers, in the "C" locale whatever locale the
// process runs in, and texts generated to put it to work.
//
// glibc reads every decimal text correctly rounded, and prints a double's
// exact binary value rounded to the digits asked for, ties to even: what our
// services promise, by code that shares nothing with theirs. Other C
// libraries promise less, so all of this is for glibc only; elsewhere the
// tests that use it are left out.
#pragma once

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#define MIRTOLK_NUMBER_ORACLE 1

#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "numbers.hpp"

namespace mirtolk::test {

class CLocaleNumbers {
 public:
  CLocaleNumbers() : c_(newlocale(LC_ALL_MASK, "C", locale_t{})) {}
  ~CLocaleNumbers() {
    if (c_ != locale_t{}) freelocale(c_);
  }
  CLocaleNumbers(const CLocaleNumbers&) = delete;
  CLocaleNumbers& operator=(const CLocaleNumbers&) = delete;

  // A number by the README's rule is exactly a text that strtod reads whole,
  // once its surrounding spaces and tabs are set aside, and that holds only
  // ASCII digits, signs, points and e or E (strtod also knows hex, inf, nan
  // and other blanks). Its correctly rounded value, or nullopt for any other
  // text.
  std::optional<double> Read(rt::TextView text, int rounding = FE_TONEAREST) const {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    std::string narrow;
    narrow.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      const char16_t c = text[i];
      if (!(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.' && c != u'e' &&
          c != u'E')
        return std::nullopt;
      narrow += static_cast<char>(c);
    }
    if (narrow.empty()) return std::nullopt;
    char* stop = nullptr;
    std::fesetround(rounding);  // glibc's strtod rounds the way the mode says
    const double value = strtod_l(narrow.c_str(), &stop, c_);
    std::fesetround(FE_TONEAREST);
    if (stop != narrow.c_str() + narrow.size()) return std::nullopt;
    return value;
  }

  // snprintf in the "C" locale.
  template <class... Args>
  std::string Print(const char* format, Args... args) const {
    const locale_t before = uselocale(c_);
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<std::size_t>(size), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    uselocale(before);
    return out;
  }

  // The value laid out by the pattern "0." and `decimals` zeros ("0" for
  // none): "%.*f", less the sign of a value that rounds to nothing but zeros.
  rt::Text Fixed(double value, int decimals) const {
    std::string out = Print("%.*f", decimals, value);
    if (out.front() == '-' && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
    return rt::Text(out.begin(), out.end());
  }

 private:
  locale_t c_;
};

inline rt::Text Widen(const std::string& s) { return rt::Text(s.begin(), s.end()); }

// The whole number nearest a number text's exact value, ties to even (exact
// below 2^52, far beyond any count). Rounding is monotonic and every half
// below 2^52 is a double, so unless the correctly rounded value v is exactly
// such a half, the exact value lies on the same side of every half as v does.
// When v is one, the readings rounded down and up tell: both v when the text
// is exactly v, else the one that is not v lies on the exact value's side.
inline double NearestWhole(const CLocaleNumbers& c, rt::TextView number) {
  const double v = *c.Read(number);
  // fmod is exact; v - floor(v) is not for v in (-1, 0): -0.49999999999999994
  // + 1 rounds to 0.5 and would be taken for a half.
  if (std::fabs(std::fmod(v, 1.0)) != 0.5) return std::nearbyint(v);
  const double below = std::floor(v);
  const double down = *c.Read(number, FE_DOWNWARD), up = *c.Read(number, FE_UPWARD);
  if (down == up) return std::nearbyint(v);  // ties to even
  return down == v ? below + 1 : below;
}

// What the query shows for two count texts: "Error" unless glibc reads both
// as numbers of at most max_count whose nearest whole numbers lie from -1 to
// max_count, else "%.6f" of the cell(white, black) they name.
template <class Cell>
rt::Text QueryAnswer(const CLocaleNumbers& c, rt::TextView white, rt::TextView black,
                     int max_count, const Cell& cell) {
  const auto w = c.Read(white), b = c.Read(black);
  if (!w || !b || *w > max_count || *b > max_count) return u"Error";
  const double wi = NearestWhole(c, white), bi = NearestWhole(c, black);
  if (wi < -1 || bi < -1) return u"Error";
  return c.Fixed(cell(static_cast<int>(wi), static_cast<int>(bi)), 6);
}

// Texts in and around the number rule, after fast_float's random tests:
// digit strings of every length and exponent, doubles printed to every
// precision, texts exactly halfway between neighbouring doubles and a hair
// either side, counts near the table's range in every form, and small edits
// of all of these that may or may not leave a number.
class NumberTexts {
 public:
  NumberTexts(const CLocaleNumbers& c, std::uint64_t seed) : c_(c), rng_(seed) {}

  rt::Text Any() {
    switch (Below(8)) {
      case 0: case 1: return Widen(Grammar());
      case 2: return Widen(Mutate(Grammar()));
      case 3: return Widen(Printed());
      case 4: return Widen(Halfway());
      case 5: return Widen(Mutate(Halfway()));
      case 6: return Count();
      default: return Widen(Mutate(Printed()));
    }
  }

  // Mostly numbers near the counts -3 to 5003 in any form, now and then a
  // text from Any().
  rt::Text Count() {
    if (Below(8) == 0) return Any();
    const int count = int(Below(5007)) - 3;
    std::string digits = std::to_string(count < 0 ? -count : count);
    std::size_t point = digits.size();
    switch (Below(5)) {
      case 0: digits += '5'; break;  // x.5, a tie for the whole number
      case 1:                        // a hair from x.5, which a double cannot tell
        digits += Below(2) ? '5' + Zeros(16 + Below(10)) + '1' : '4' + std::string(16 + Below(10), '9');
        break;
      case 2: digits += RandomDigits(1 + Below(20)); break;
      default: break;
    }
    // Move the point and make up for it with an exponent.
    const int shift = int(Below(7)) - 3;
    std::string text = count < 0 || (count == 0 && Below(4) == 0) ? "-" : Below(4) == 0 ? "+" : "";
    text += Zeros(Below(3) == 0 ? Below(6) : 0);
    if (shift > 0) {
      while (digits.size() < point + std::size_t(shift)) digits += '0';
      point += std::size_t(shift);
    } else if (shift < 0) {
      const std::size_t back = std::size_t(-shift);
      while (point < back) {
        digits.insert(0, "0");
        ++point;
      }
      point -= back;
    }
    text += digits.substr(0, point);
    if (point < digits.size() || Below(6) == 0) text += '.' + digits.substr(point);
    if (shift != 0) text += (Below(2) ? "e" : "E") + std::to_string(-shift);
    return Widen(Blanks() + text + Blanks());
  }

  // A double made of random bits, finite.
  double RandomDouble() {
    for (;;) {
      const double v = std::bit_cast<double>(rng_());
      if (std::isfinite(v)) return v;
    }
  }

  // A double whose layout by a pattern is worth checking: anywhere in the
  // table's range, an exact binary tie at six decimals (an odd multiple of
  // 2^-7), near a decimal tie, tiny, or of any size.
  double ForFormat() {
    switch (Below(5)) {
      case 0: return std::ldexp(double(rng_() >> 11), -53) * 5000.0;
      case 1: return double(Below(5001)) + double(2 * Below(64) + 1) / 128.0;
      case 2: return *c_.Read(Widen(std::to_string(Below(5001)) + '.' + RandomDigits(6) + '5'));
      case 3: return std::ldexp(double(rng_() >> 11), -int(Below(80)));
      default: return RandomDouble();
    }
  }

  std::uint64_t Below(std::uint64_t n) { return rng_() % n; }

 private:
  std::string RandomDigits(std::size_t n) {
    std::string s;
    // Runs of 0 and 9 take a reader to carries and long ties.
    const int mode = int(Below(4));
    for (std::size_t i = 0; i < n; ++i)
      s += mode == 0 ? '9' : mode == 1 && i > 0 ? '0' : char('0' + Below(10));
    return s;
  }
  static std::string Zeros(std::size_t n) { return std::string(n, '0'); }
  std::string Sign() {
    const auto r = Below(3);
    return r == 0 ? "+" : r == 1 ? "-" : "";
  }
  std::string Blanks() {
    std::string s;
    if (Below(8) == 0)
      for (auto n = Below(4); n-- > 0;) s += Below(2) ? ' ' : '\t';
    return s;
  }
  std::size_t Length() {
    const auto r = Below(16);
    return r < 10 ? r : r < 15 ? Below(30) : Below(400);
  }

  // Anything the rule accepts: sign, digits with at most one point, exponent.
  std::string Grammar() {
    std::string whole = (Below(6) == 0 ? Zeros(Below(30)) : "") + RandomDigits(Length());
    std::string fraction = RandomDigits(Length());
    const bool point = Below(2) == 0;
    if (whole.empty() && (fraction.empty() || !point)) whole = "0";
    std::string text = Sign() + whole + (point ? "." + fraction : "");
    if (Below(2) == 0) {
      text += Below(2) ? 'e' : 'E';
      text += Sign();
      if (Below(8) == 0) text += Zeros(Below(25));
      const auto r = Below(8);
      text += r < 4 ? std::to_string(Below(30))
              : r < 7 ? std::to_string(280 + Below(60))
                      : RandomDigits(1 + Below(25));  // far past any double
    }
    return Blanks() + text + Blanks();
  }

  // A random double printed to a random number of digits, from too few to
  // round trip to more than it has.
  std::string Printed() {
    const double v = RandomDouble();
    const int digits = int(Below(25));
    return Below(4) == 0 ? c_.Print("%.*f", int(Below(30)), v) : c_.Print("%.*e", digits, v);
  }

  // Exactly halfway between two neighbouring doubles (the reader must round
  // to the even one), or a hair above or below. The halfway value needs two
  // more bits than a double has, so this takes a wider long double.
  std::string Halfway() {
    if constexpr (std::numeric_limits<long double>::digits < DBL_MANT_DIG + 2) {
      return Printed();
    } else {
      double v = std::fabs(RandomDouble());
      if (Below(4) != 0) v = std::ldexp(1.0 + std::ldexp(double(rng_() >> 12), -52), int(Below(160)) - 80);
      if (Below(16) == 0) v = DBL_MAX;
      const long double next = v == DBL_MAX ? std::ldexp(1.0L, 1024)
                                            : static_cast<long double>(std::nextafter(v, HUGE_VAL));
      const long double half = (static_cast<long double>(v) + next) / 2;
      std::string text = c_.Print("%.*Le", 800, half);  // exact: at most 770 digits
      const std::size_t e = text.find('e');
      std::size_t last = text.find_last_not_of('0', e - 1);
      std::string mantissa = text.substr(0, last + 1), exponent = text.substr(e);
      if (mantissa.back() == '.') mantissa.pop_back();
      switch (Below(3)) {
        case 0: mantissa += mantissa.find('.') == std::string::npos ? ".00001" : "00001"; break;
        case 1:  // the last digit, never 0, one less, then 9s
          --mantissa.back();
          mantissa += mantissa.find('.') == std::string::npos ? ".99999" : "99999";
          break;
        default: break;
      }
      return (Below(2) ? "-" : "") + mantissa + exponent;
    }
  }

  // A small random edit, with the characters of the rule and a few that
  // look like them.
  std::string Mutate(std::string s) {
    static constexpr char Alphabet[] = " \t+-.eE0123456789x,\n";
    const char c = Alphabet[Below(sizeof Alphabet - 1)];
    const std::size_t at = s.empty() ? 0 : Below(s.size());
    switch (Below(3)) {
      case 0: s.insert(at, 1, c); break;
      case 1: if (!s.empty()) s[at] = c; break;
      default: if (!s.empty()) s.erase(at, 1); break;
    }
    return s;
  }

  const CLocaleNumbers& c_;
  std::mt19937_64 rng_;
};

}  // namespace mirtolk::test

#endif  // __GLIBC__
