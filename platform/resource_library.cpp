/*
 * Loads resource files whole into memory and hands out their resources through Windows-style
 * handles. Each load ends in Adopt, which lets Parse check the entire directory before the library
 * joins gLibraries. A caller then goes from FindResource through LoadResource to LockResource for
 * the bytes, with SizeofResource for their length; LoadString and LoadIndString take that same
 * path. Handles are plain addresses, an instance that of its Library and a resource that of its
 * directory entry, so they and the data pointers end with the last FreeLibrary. The library list
 * and the error text are shared without a lock, so calls must not overlap between threads.
 */
#include "platform/resource_library.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace plat {
namespace {

// One directory entry. Parse has made sure that offset and size lie within the library's bytes,
// and later code relies on that.
struct Resource {
  ResKey type;
  ResKey name;
  uint32_t offset;
  uint32_t size;
};

struct Library {
  std::string key;  // the name it was loaded by, for counted reloads; empty when unnamed
  int refs = 1;
  std::vector<uint8_t> bytes;
  // Must not change after Parse: resource handles are addresses of these elements.
  std::vector<Resource> resources;
};

// Held by pointer so that a Library keeps its address, which is its handle, while the vector grows
// or shrinks.
std::vector<std::unique_ptr<Library>> gLibraries;
// Success does not clear it, so it means something only right after a failed load.
std::string gLastError;

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

// A number and a text never match, so 5 and "5" are different keys.
bool SameKey(const ResKey& a, const ResKey& b) {
  if (a.isNumber != b.isNumber) return false;
  return a.isNumber ? a.number == b.number : SameText(a.text, b.text);
}

// The handle is only compared with the libraries still loaded, never followed, so an unknown one
// gives null.
Library* Lib(HINSTANCE instance) {
  for (auto& lib : gLibraries)
    if (reinterpret_cast<HINSTANCE>(lib.get()) == instance) return lib.get();
  return nullptr;
}

// Accepts only addresses within this library's directory, which also ties a resource to its
// instance.
const Resource* Res(Library* lib, HRSRC r) {
  if (lib == nullptr || r == nullptr) return nullptr;
  auto* res = reinterpret_cast<const Resource*>(r);
  if (lib->resources.empty() || res < lib->resources.data() ||
      res >= lib->resources.data() + lib->resources.size())
    return nullptr;
  return res;
}

// Reads the directory, checking every count, length and offset against the bytes present.
class Reader {
 public:
  // Keeps a reference, so the bytes must outlive the reader.
  explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
  bool U8(uint8_t* v) { return Take(v, 1); }
  bool U16(uint16_t* v) { return Take(v, 2); }
  bool U32(uint32_t* v) { return Take(v, 4); }
  bool I32(int32_t* v) { return Take(v, 4); }
  bool Text(size_t n, std::string* out) {
    // The position never passes the end, so the subtraction cannot wrap, as a sum of position and
    // length could.
    if (b_.size() - at_ < n) return false;
    out->assign(reinterpret_cast<const char*>(b_.data() + at_), n);
    at_ += n;
    return true;
  }
  bool Key(ResKey* key) {
    uint8_t kind;
    if (!U8(&kind)) return false;
    if (kind == kKeyNumber) {
      int32_t n;
      if (!I32(&n)) return false;
      *key = ResKey(static_cast<int>(n));
      return true;
    }
    // The length of an unknown kind of key cannot be known, so nothing behind it could be read
    // either.
    if (kind != kKeyText) return false;
    uint8_t len;
    std::string t;
    if (!U8(&len) || !Text(len, &t)) return false;
    *key = ResKey(std::move(t));
    return true;
  }
  size_t at() const { return at_; }

 private:
  template <class T>
  bool Take(T* v, size_t n) {
    if (b_.size() - at_ < n) return false;
    std::memcpy(v, b_.data() + at_, n);  // the format is little-endian, as this machine
    at_ += n;
    return true;
  }
  const std::vector<uint8_t>& b_;
  size_t at_ = 0;
};

// A failure may leave some entries behind in the library; Adopt then discards it whole.
bool Parse(Library* lib, std::string* error) {
  const auto& b = lib->bytes;
  Reader r(b);
  std::string magic;
  uint16_t version, zero;
  uint32_t count;
  if (!r.Text(4, &magic) || std::memcmp(magic.data(), kResourceMagic, 4) != 0) {
    *error = "not a resource file";
    return false;
  }
  if (!r.U16(&version) || !r.U16(&zero) || !r.U32(&count)) {
    *error = "resource file header cut short";
    return false;
  }
  if (version != kResourceVersion) {
    *error = "resource file of version " + std::to_string(version) + ", expected " +
             std::to_string(kResourceVersion);
    return false;
  }
  // Each entry takes at least 12 bytes; a count beyond what the file can hold is damage.
  if (count > (b.size() - r.at()) / 12) {
    *error = "resource count " + std::to_string(count) + " does not fit the file";
    return false;
  }
  lib->resources.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    Resource res{ResKey(0), ResKey(0), 0, 0};
    if (!r.Key(&res.type) || !r.Key(&res.name) || !r.U32(&res.offset) || !r.U32(&res.size)) {
      *error = "resource entry " + std::to_string(k) + " cut short or malformed";
      return false;
    }
    // Subtracting avoids a 32-bit wrap: offset 16 plus size 0xFFFFFFF8 would come to 8 and seem to
    // fit. An empty resource at the very end is allowed.
    if (res.offset > b.size() || res.size > b.size() - res.offset) {
      *error = "resource entry " + std::to_string(k) + " lies outside the file";
      return false;
    }
    lib->resources.push_back(std::move(res));
  }
  return true;
}

HINSTANCE Adopt(std::unique_ptr<Library> lib) {
  std::string error;
  if (!Parse(lib.get(), &error)) {
    gLastError = error;
    return nullptr;
  }
  gLibraries.push_back(std::move(lib));
  // The handle is taken from the list because the local pointer was moved from.
  return reinterpret_cast<HINSTANCE>(gLibraries.back().get());
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end is normal; only a real read error counts. An empty file succeeds here and is
  // refused by Parse.
  return !in.bad();
}

std::string ExecutableDir() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the count it returns.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> ResourceFileCandidates() {
  std::vector<std::string> out;
  std::string dir = ExecutableDir();
  // The file beside the executable is tried before the path set at build time.
  if (!dir.empty()) out.push_back(dir + "/skdll.res");
#ifdef SK_RESOURCE_FILE
  out.push_back(SK_RESOURCE_FILE);
#endif
  return out;
}

HINSTANCE LoadLibrary(const char* name) {
  std::string n = name ? name : "";
  if (!SameText(n, kResourceLibraryName) && !SameText(n, std::string(kResourceLibraryName) + ".dll")) {
    gLastError = "no library \"" + n + "\" here";
    return nullptr;
  }
  // A library already loaded by name is shared: each load adds a reference and needs its own
  // FreeLibrary.
  for (auto& lib : gLibraries)
    if (lib->key == kResourceLibraryName) {
      ++lib->refs;
      return reinterpret_cast<HINSTANCE>(lib.get());
    }
  std::string tried;
  for (const std::string& path : ResourceFileCandidates()) {
    auto lib = std::make_unique<Library>();
    // Only a file that cannot be read moves the search on. One that reads but does not parse ends
    // it with an error, even if another candidate follows.
    if (!ReadFile(path, &lib->bytes)) {
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    lib->key = kResourceLibraryName;
    HINSTANCE h = Adopt(std::move(lib));
    if (h == nullptr) gLastError = path + ": " + gLastError;
    return h;
  }
  gLastError = "resource file not found (looked for " + tried + ")";
  return nullptr;
}

// The key stays empty, so LoadLibrary never shares this library, and each call makes a separate
// one.
HINSTANCE LoadLibraryFromBytes(std::vector<uint8_t> bytes) {
  auto lib = std::make_unique<Library>();
  lib->bytes = std::move(bytes);
  return Adopt(std::move(lib));
}

HINSTANCE LoadLibraryFromFile(const std::string& path) {
  auto lib = std::make_unique<Library>();
  if (!ReadFile(path, &lib->bytes)) {
    gLastError = "cannot read " + path;
    return nullptr;
  }
  return Adopt(std::move(lib));
}

std::string LoadLibraryError() { return gLastError; }

void FreeLibrary(HINSTANCE instance) {
  for (auto it = gLibraries.begin(); it != gLibraries.end(); ++it)
    if (reinterpret_cast<HINSTANCE>(it->get()) == instance) {
      // The last reference frees the bytes along with every handle and pointer into them. The
      // return follows at once because erasing invalidates the iterator.
      if (--(*it)->refs == 0) gLibraries.erase(it);
      return;
    }
}

HRSRC FindResource(HINSTANCE instance, const ResKey& name, const ResKey& type) {
  Library* lib = Lib(instance);
  if (lib == nullptr) return nullptr;
  // Searches in file order, so the first of two entries with equal keys wins.
  for (const Resource& r : lib->resources)
    if (SameKey(r.type, type) && SameKey(r.name, name))
      return reinterpret_cast<HRSRC>(const_cast<Resource*>(&r));
  return nullptr;
}

HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource) {
  // Nothing is loaded or copied; the handle is only checked against the instance and given back.
  return Res(Lib(instance), resource) ? resource : nullptr;
}

// No instance is passed, so every library is asked whether the entry is its own. The bytes have no
// terminator; their length comes from SizeofResource.
const void* LockResource(HGLOBAL loaded) {
  // A loaded resource is its directory entry; its library's bytes stay until FreeLibrary.
  for (auto& lib : gLibraries)
    if (const Resource* r = Res(lib.get(), loaded)) return lib->bytes.data() + r->offset;
  return nullptr;
}

DWORD SizeofResource(HINSTANCE instance, HRSRC resource) {
  const Resource* r = Res(Lib(instance), resource);
  // 0 stands for an unknown resource as well as an empty one.
  return r ? r->size : 0;
}

int LoadString(HINSTANCE instance, UINT id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Cleared before the search, so a missing string leaves an empty text rather than old contents.
  buffer[0] = 0;
  HRSRC r = FindResource(instance, static_cast<int>(id), RT_STRING);
  if (r == nullptr) return 0;
  auto* p = static_cast<const char*>(LockResource(LoadResource(instance, r)));
  // Cut to leave room for the zero: a string of 10 characters in a buffer of 8 gives 7.
  int n = static_cast<int>(std::min<DWORD>(SizeofResource(instance, r), static_cast<DWORD>(size - 1)));
  std::memcpy(buffer, p, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

bool LoadIndString(HINSTANCE instance, int list, int index, std::string* out) {
  out->clear();
  HRSRC r = FindResource(instance, list, kStringListType);
  if (r == nullptr || index < 1) return false;
  auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(instance, r)));
  DWORD size = SizeofResource(instance, r);
  if (size < 2) return false;
  uint16_t count;
  // Copied bytewise because a resource may start at an odd address.
  std::memcpy(&count, p, 2);
  if (index > count) return false;
  DWORD at = 2;
  // Entries have no offset table, so the earlier ones are stepped over, each 1 byte plus its
  // length. With "ab" and "c", the first starts at 2 and the second at 5.
  for (int k = 1; k <= index; ++k) {
    if (at >= size) return false;
    uint8_t len = p[at];
    if (len > size - at - 1) return false;  // a length past the resource's end: damaged
    if (k == index) {
      out->assign(reinterpret_cast<const char*>(p + at + 1), len);
      return true;
    }
    at += 1u + len;
  }
  return false;
}

// The data are views into the library's bytes, not copies, and must not be used after its last
// FreeLibrary.
std::vector<ResourceInfo> EnumResources(HINSTANCE instance) {
  std::vector<ResourceInfo> out;
  if (Library* lib = Lib(instance))
    for (const Resource& r : lib->resources)
      out.push_back({r.type, r.name,
                     std::string_view(reinterpret_cast<const char*>(lib->bytes.data()) + r.offset, r.size)});
  return out;
}

}  // namespace plat
