// std::bit_cast for libc++ 13 (Emscripten 3.1.6's), whose <bit> lacks it; it
// came in libc++ 14. Clang's builtin, which std::bit_cast wraps, does the
// same. The web build includes this ahead of every source (cmake/Web.cmake),
// so the engine and the tests use std::bit_cast as everywhere else.
#pragma once

#include <bit>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
