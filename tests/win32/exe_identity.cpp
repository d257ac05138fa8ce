// What Explorer shows of mirtolk.exe, read from the real exe as Windows reads
// it, loaded as a data file: its icon (icon group 1) and the file's
// properties (its version resource). Each must be the project's own: the
// images the .ico holds, the version the release carries. The running
// window's icons are window_e2e_wine.sh's (Wine cannot read another
// process's class icons).
//   usage: exe_identity.exe PATH\mirtolk.exe PATH\mirtolk.ico VERSION
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Every Check adds to one of these two counts, and main's exit status is 1 as soon as failed is
// above zero.
int passed = 0, failed = 0;

// Prints one ok or FAIL line, adding " -> " and what was found only when got is not empty. It
// flushes after each line so that earlier lines are already written if the run stops partway.
void Check(const char* what, bool ok, const std::string& got = {}) {
  if (ok) {
    ++passed;
    std::printf("ok: %s\n", what);
  } else {
    ++failed;
    std::printf("FAIL: %s%s%s\n", what, got.empty() ? "" : " -> ", got.c_str());
  }
  std::fflush(stdout);
}

// Both this and Narrow measure first with length -1, so n counts the terminating NUL. The string
// holds n-1 characters, and the NUL from the second call lands on the string's own terminator.
// Empty input, or a failed measure (n of 0 or 1), gives an empty string.
std::wstring Wide(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

std::string Narrow(const wchar_t* s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The .ico and the icon group both list their images; the group names each
// image by resource id where the file gives its offset.
#pragma pack(push, 2)
struct IconDirEntry {  // in the .ico file
  // A width or height of 0 stands for 256, and IcoImages and GroupImages both map it that way.
  BYTE width, height, colors, reserved;
  WORD planes, bit_count;
  DWORD bytes, offset;
};
// Under pack(2) this entry is 14 bytes, against 16 for IconDirEntry: a 2-byte resource id takes
// the place of the 4-byte file offset. This is why the two loops step by different sizes.
struct GroupEntry {  // in RT_GROUP_ICON
  BYTE width, height, colors, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

struct Image {
  int width, height, bit_count;
  std::vector<BYTE> bytes;
};

// The 6-byte header holds the image count at offset 4, and the entries follow it. Reading stops at
// the first entry, or the first image data, that would run past the end of the file. For example,
// 7 images need at least 6+7*16 = 118 bytes of directory.
std::vector<Image> IcoImages(const std::vector<BYTE>& ico) {
  std::vector<Image> images;
  if (ico.size() < 6) return images;
  WORD count;
  std::memcpy(&count, &ico[4], 2);
  for (WORD i = 0; i < count; ++i) {
    const size_t at = 6 + i * sizeof(IconDirEntry);
    if (at + sizeof(IconDirEntry) > ico.size()) break;
    IconDirEntry e;
    std::memcpy(&e, &ico[at], sizeof e);
    // Widening offset to size_t first keeps offset plus bytes from wrapping in 32 bits.
    if (size_t{e.offset} + e.bytes > ico.size()) break;
    images.push_back({e.width ? e.width : 256, e.height ? e.height : 256, e.bit_count,
                      std::vector<BYTE>(ico.begin() + e.offset, ico.begin() + e.offset + e.bytes)});
  }
  return images;
}

// Returns a copy of the resource's bytes, or an empty vector when the resource is not found or
// cannot be locked.
std::vector<BYTE> Resource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const BYTE*>(LockResource(loaded));
  if (data == nullptr) return {};
  return std::vector<BYTE>(data, data + SizeofResource(module, found));
}

// A missing RT_ICON for some id does not end the loop. That image gets empty bytes, so it fails
// the byte-for-byte check later instead of dropping out of the size list.
std::vector<Image> GroupImages(HMODULE module) {
  std::vector<Image> images;
  const std::vector<BYTE> group = Resource(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  if (group.size() < 6) return images;
  WORD count;
  std::memcpy(&count, &group[4], 2);
  for (WORD i = 0; i < count; ++i) {
    const size_t at = 6 + i * sizeof(GroupEntry);
    if (at + sizeof(GroupEntry) > group.size()) break;
    GroupEntry e;
    std::memcpy(&e, &group[at], sizeof e);
    images.push_back({e.width ? e.width : 256, e.height ? e.height : 256, e.bit_count,
                      Resource(module, MAKEINTRESOURCEW(e.id), RT_ICON)});
  }
  return images;
}

// Lists widths only, in order and separated by spaces, so a reordered group gives a different
// string.
std::string Sizes(const std::vector<Image>& images) {
  std::string s;
  for (const Image& i : images) {
    if (!s.empty()) s += ' ';
    s += std::to_string(i.width);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: exe_identity PATH\\mirtolk.exe PATH\\mirtolk.ico VERSION\n");
    return 2;
  }
  const std::wstring exe = Wide(argv[1]);
  const std::string version = argv[3];
  std::ifstream ico_file(argv[2], std::ios::binary);
  const std::vector<BYTE> ico((std::istreambuf_iterator<char>(ico_file)), std::istreambuf_iterator<char>());
  const std::vector<Image> want = IcoImages(ico);
  Check("the project's .ico has its sizes", Sizes(want) == "16 24 32 48 64 128 256", Sizes(want));

  // Explorer's view: the exe's resources, not run.
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // Loading as a data file maps the exe's resources without running any of its code.
  Check("mirtolk.exe loads as a data file", module != nullptr);
  if (module == nullptr) return 1;
  const std::vector<Image> group = GroupImages(module);
  Check("icon group 1 has every size of the .ico", Sizes(group) == Sizes(want), Sizes(group));
  // Images are compared by position, so the group must list them in the same order as the .ico,
  // with the same bit count and identical image bytes.
  bool same = group.size() == want.size();
  for (size_t i = 0; same && i < group.size(); ++i)
    same = group[i].bit_count == want[i].bit_count && group[i].bytes == want[i].bytes;
  Check("each image of the icon group is the .ico's, byte for byte", same);

  // The file's properties.
  DWORD ignored = 0;
  // A size of 0 means the exe has no version resource. The vector is then empty, the check fails
  // and the block below is skipped.
  std::vector<BYTE> info(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  Check("mirtolk.exe has a version resource",
        !info.empty() && GetFileVersionInfoW(exe.c_str(), 0, DWORD(info.size()), info.data()));
  if (!info.empty()) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    std::string numbers;
    if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
      numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
                "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
      const std::string product = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                                  std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                                  std::to_string(HIWORD(fixed->dwProductVersionLS)) + "." +
                                  std::to_string(LOWORD(fixed->dwProductVersionLS));
      Check("fixed product version is the release's", product == version + ".0", product);
    }
    // numbers stays empty when the fixed block could not be read, so this check fails in that case
    // while the product check is skipped.
    Check("fixed file version is the release's", numbers == version + ".0", numbers);
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"ProductName"}) {
      wchar_t* value = nullptr;
      // Only the string table under this one block is read. A table stored under any other block
      // reads as "(none)".
      const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
      const std::string got =
          VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value
              ? Narrow(value)
              : "(none)";
      const std::string what = Narrow(name) + " in the file's properties";
      // ProductName must read "Mirtolk". FileVersion and ProductVersion must equal VERSION exactly
      // as given, with no ".0" added.
      Check(what.c_str(), got == (std::wstring(name) == L"ProductName" ? "Mirtolk" : version), got);
    }
  }

  FreeLibrary(module);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
