#include "platform/registry/Registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wctype.h>

#include "platform/text/Text.h"

namespace fs = std::filesystem;

// On disk: a key is a folder, a value is a file in its key's folder. Folder names are
// "k" + the encoded case-folded key name; value files are "v" + the encoded case-folded value
// name. A key folder holds ".name" with the name in the case it was created with. A value
// file holds a header (magic, type, name length), the name as created (UTF-8) and the data.
// Values are written to a temporary file in the same folder and renamed over the old one, so
// every reader sees a whole value. Deleted trees are first renamed into the tree's ".trash"
// and then removed, so they vanish from view in one step.
//
// The user's tree (folder "HKCU") is private to its owner (folders 0700, files 0600); the
// machine's tree (folder "HKLM") is readable by everyone (0755, 0644) and written by whoever
// may write its folder, normally root. Run as root, everything made in a folder takes that
// folder's owner, so an elevated program writing a user's tree leaves it the user's.

struct platform::RegKeyObject {
  static constexpr std::uint32_t kMagic = 0x5245474B;  // "REGK"
  std::uint32_t magic = kMagic;
  std::uint32_t access = 0;
  // One folder for an ordinary key; for a key of the classes view the user's folder and then
  // the machine's, either of which may be missing.
  std::vector<fs::path> dirs;
  bool classes = false;
};

namespace platform {
namespace {

constexpr char kValueMagic[4] = {'V', 'R', 'G', '1'};
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxEncoded = 240;

locale_t FoldLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

std::wstring Fold(std::wstring_view name) {
  std::wstring out(name);
  locale_t loc = FoldLocale();
  for (wchar_t& c : out) {
    if (loc)
      c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc));
    else if (c >= L'a' && c <= L'z')
      c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return out;
}

std::uint64_t Fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The file name of a key ('k') or value ('v') name: never "/", NUL, "." or "..", and short
// enough for any file system.
std::string Encode(char kind, std::wstring_view name) {
  const std::string utf8 = WideToUtf8(Fold(name));
  std::string out(1, kind);
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : utf8) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%') {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  if (out.size() > kMaxEncoded) {
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(Fnv1a(out)));
    out.resize(kMaxEncoded - 17);
    out += tail;
  }
  return out;
}

std::wstring CaseInsensitiveKey(const std::wstring& s) { return Fold(s); }

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

bool DirExists(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld-%ld-%llu", static_cast<long>(::getpid()),
                static_cast<long>(::syscall(SYS_gettid)),
                static_cast<unsigned long long>(counter.fetch_add(1)));
  return buf;
}

LSTATUS ErrnoToStatus(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_OUTOFMEMORY;
    case ENAMETOOLONG: return ERROR_INVALID_PARAMETER;
    default: return ERROR_CANTWRITE;
  }
}

// Splits "a\b\c" into its names; empty names (doubled or outer backslashes) are skipped.
bool SplitPath(std::wstring_view path, std::vector<std::wstring>* parts) {
  parts->clear();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    if (end > start) {
      if (end - start > kMaxKeyNameLength) return false;
      parts->emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return true;
}

struct KeyRef {
  std::vector<fs::path> dirs;
  bool classes = false;
  std::uint32_t access = KEY_ALL_ACCESS;
};

fs::path UserHive() { return RegistryUserFolder() / "HKCU"; }
fs::path MachineHive() { return RegistryMachineFolder() / "HKLM"; }

fs::path ClassesFolder(const fs::path& hive) { return hive / Encode('k', L"Software") / Encode('k', L"Classes"); }

bool IsWithin(const fs::path& dir, const fs::path& folder) {
  const std::string& d = dir.native();
  const std::string& f = folder.native();
  return d.size() >= f.size() && d.compare(0, f.size(), f) == 0 && (d.size() == f.size() || d[f.size()] == '/');
}

bool InMachineTree(const fs::path& dir) { return IsWithin(dir, MachineHive()); }

// The folder of the tree that holds `dir` (its ".trash" lives there).
fs::path TreeFolder(const fs::path& dir) {
  return InMachineTree(dir) ? RegistryMachineFolder() : RegistryUserFolder();
}

// Run as root, a new file or folder takes the owner of the folder it is made in.
void TakeFolderOwner(const fs::path& made, const fs::path& folder, int fd = -1) {
  if (::geteuid() != 0) return;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || (st.st_uid == 0 && st.st_gid == 0)) return;
  if (fd >= 0)
    (void)::fchown(fd, st.st_uid, st.st_gid);
  else
    (void)::lchown(made.c_str(), st.st_uid, st.st_gid);
}

// The machine's tree and the folders that lead to it are open to every user for reading.
mode_t FolderMode(const fs::path& dir) {
  const fs::path machine = MachineHive();
  return InMachineTree(dir) || IsWithin(machine, dir) ? 0755 : 0700;
}
mode_t FileMode(const fs::path& dir) { return InMachineTree(dir) ? 0644 : 0600; }

// Makes one folder (the umask does not narrow it). ERROR_SUCCESS also when it exists.
LSTATUS MakeFolder(const fs::path& dir, bool* created) {
  *created = false;
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == EEXIST && DirExists(dir)) return ERROR_SUCCESS;
    return ErrnoToStatus(errno);
  }
  *created = true;
  (void)::chmod(dir.c_str(), FolderMode(dir));
  TakeFolderOwner(dir, dir.parent_path());
  return ERROR_SUCCESS;
}

// Makes the folder and every missing one above it.
LSTATUS MakeFolders(const fs::path& dir) {
  if (DirExists(dir)) return ERROR_SUCCESS;
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (LSTATUS st = MakeFolders(dir.parent_path()); st != ERROR_SUCCESS) return st;
  }
  bool created;
  return MakeFolder(dir, &created);
}

bool Resolve(HKEY key, KeyRef* ref) {
  if (key == HKEY_CURRENT_USER) {
    ref->dirs = {UserHive()};
  } else if (key == HKEY_LOCAL_MACHINE) {
    ref->dirs = {MachineHive()};
  } else if (key == HKEY_CLASSES_ROOT) {
    ref->dirs = {ClassesFolder(UserHive()), ClassesFolder(MachineHive())};
    ref->classes = true;
  } else {
    if (!key || key->magic != RegKeyObject::kMagic) return false;
    ref->dirs = key->dirs;
    ref->classes = key->classes;
    ref->access = key->access;
  }
  return true;
}

bool IsHiveFolder(const fs::path& p) { return p == UserHive() || p == MachineHive(); }

bool KeyExists(const fs::path& dir) { return DirExists(dir) || IsHiveFolder(dir); }

bool IsClassesRoot(const KeyRef& ref) { return ref.classes && ref.dirs[0] == ClassesFolder(UserHive()); }

// The one folder that writes and deletes through this key change: for the classes view the
// user's key when it exists there, else the machine's (the classes root itself is the
// machine's).
const fs::path& WriteFolder(const KeyRef& ref) {
  if (ref.classes && (!DirExists(ref.dirs[0]) || IsClassesRoot(ref))) return ref.dirs[1];
  return ref.dirs[0];
}

HKEY NewHandle(KeyRef ref, std::uint32_t access) {
  auto* obj = new RegKeyObject();
  obj->access = access;
  obj->dirs = std::move(ref.dirs);
  obj->classes = ref.classes;
  return obj;
}

// Reads a whole value file. Returns ERROR_FILE_NOT_FOUND when it is not there.
LSTATUS ReadValueFile(const fs::path& file, RegValue* value) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoToStatus(errno) == ERROR_CANTWRITE ? ERROR_CANTREAD : ErrnoToStatus(errno);
  std::string bytes;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ERROR_CANTREAD;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kValueMagic, 4) != 0) return ERROR_BADDB;
  std::uint32_t type, nameLen;
  std::memcpy(&type, bytes.data() + 4, 4);
  std::memcpy(&nameLen, bytes.data() + 8, 4);
  if (bytes.size() - kHeaderSize < nameLen) return ERROR_BADDB;
  if (value) {
    value->type = type;
    value->name = Utf8ToWide(std::string_view(bytes).substr(kHeaderSize, nameLen));
    value->data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + nameLen), bytes.end());
  }
  return ERROR_SUCCESS;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Writes `content` to `target` in one step: a temporary file beside it, renamed over it.
LSTATUS AtomicWrite(const fs::path& dir, const fs::path& target, const std::string& content) {
  const fs::path tmp = dir / (".tmp-" + UniqueSuffix());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == ENOENT ? ERROR_KEY_DELETED : ErrnoToStatus(errno);
  (void)::fchmod(fd, FileMode(dir));
  TakeFolderOwner(tmp, dir, fd);
  bool ok = WriteAll(fd, content.data(), content.size());
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return ERROR_WRITE_FAULT;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return e == ENOENT ? ERROR_KEY_DELETED : ErrnoToStatus(e);
  }
  return ERROR_SUCCESS;
}

// Creates one key folder below `parent` (which must exist) and records its name.
LSTATUS MakeKeyFolder(const fs::path& parent, std::wstring_view name, bool* created) {
  const fs::path dir = parent / Encode('k', name);
  if (LSTATUS st = MakeFolder(dir, created); st != ERROR_SUCCESS || !*created) return st;
  // The first creator's spelling wins: link() does not replace an existing name file.
  const fs::path tmp = dir / (".tmp-" + UniqueSuffix());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)::fchmod(fd, FileMode(dir));
    TakeFolderOwner(tmp, dir, fd);
    const std::string utf8 = WideToUtf8(name);
    bool ok = WriteAll(fd, utf8.data(), utf8.size());
    ::close(fd);
    if (ok) (void)::link(tmp.c_str(), (dir / ".name").c_str());
    ::unlink(tmp.c_str());
  }
  return ERROR_SUCCESS;
}

std::wstring KeyDisplayName(const fs::path& dir) {
  int fd = ::open((dir / ".name").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    std::string s;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    if (!s.empty()) return Utf8ToWide(s);
  }
  // No name file (yet): decode the folder name.
  const std::string enc = dir.filename().string().substr(1);
  std::string raw;
  for (std::size_t i = 0; i < enc.size(); ++i) {
    if (enc[i] == '%' && i + 2 < enc.size()) {
      raw.push_back(static_cast<char>(std::strtol(enc.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      raw.push_back(enc[i]);
    }
  }
  return Utf8ToWide(raw);
}

std::vector<std::string> ListEntries(const fs::path& dir, char kind) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == kind) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return names;
}

// Takes back a key folder that this call made, when nothing else has been put into it.
bool UnmakeKeyFolder(const fs::path& dir) {
  (void)::unlink((dir / ".name").c_str());
  return ::rmdir(dir.c_str()) == 0;
}

LSTATUS RemoveTree(const fs::path& dir) {
  if (!DirExists(dir)) return ERROR_FILE_NOT_FOUND;
  const fs::path trash = TreeFolder(dir) / ".trash";
  bool made;
  if (LSTATUS st = MakeFolder(trash, &made); st != ERROR_SUCCESS) return st;
  const fs::path moved = trash / UniqueSuffix();
  if (::rename(dir.c_str(), moved.c_str()) != 0) return ErrnoToStatus(errno);
  // A writer that was inside the tree when it moved may leave a file behind; whatever is in
  // the trash is removed by the next deletion too.
  std::error_code ec;
  fs::remove_all(moved, ec);
  DIR* d = ::opendir(trash.c_str());
  if (d) {
    std::vector<std::string> left;
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) left.emplace_back(e->d_name);
    ::closedir(d);
    for (const auto& l : left) fs::remove_all(trash / l, ec);
  }
  return ERROR_SUCCESS;
}

LSTATUS ClearTree(const fs::path& dir) {
  if (!KeyExists(dir)) return ERROR_FILE_NOT_FOUND;
  LSTATUS result = ERROR_SUCCESS;
  for (const auto& k : ListEntries(dir, 'k'))
    if (LSTATUS st = RemoveTree(dir / k); st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND && !result) result = st;
  for (const auto& v : ListEntries(dir, 'v'))
    if (::unlink((dir / v).c_str()) != 0 && errno != ENOENT && !result) result = ErrnoToStatus(errno);
  return result;
}

bool ValidValueName(std::wstring_view name) { return name.size() <= kMaxValueNameLength; }

// The folder that deleting the key below `key` removes: in the classes view only the one that
// writes go to.
LSTATUS KeyToDelete(HKEY key, std::wstring_view subKey, fs::path* dir) {
  HKEY sub = nullptr;
  LSTATUS st = RegOpenKeyEx(key, subKey, KEY_READ, &sub);
  if (st != ERROR_SUCCESS) return st;
  KeyRef ref;
  Resolve(sub, &ref);
  RegCloseKey(sub);
  *dir = WriteFolder(ref);
  return ERROR_SUCCESS;
}

// An environment variable that is set and not empty, else null.
const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

LSTATUS QueryRaw(HKEY key, std::wstring_view valueName, RegValue* value) {
  KeyRef ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!ValidValueName(valueName)) return ERROR_INVALID_PARAMETER;
  const std::string file = Encode('v', valueName);
  bool anyKey = false;
  for (const auto& dir : ref.dirs) {
    LSTATUS st = ReadValueFile(dir / file, value);
    if (st != ERROR_FILE_NOT_FOUND) return st;
    anyKey = anyKey || KeyExists(dir);
  }
  return anyKey ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

}  // namespace

fs::path RegistryUserFolder() {
  if (const char* both = Variable("VANTRO_REGISTRY")) return fs::path(both);
  if (const char* user = Variable("VANTRO_USER_REGISTRY")) return fs::path(user);
  if (const char* xdg = Variable("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / "vantro" / "registry";
  if (const char* home = Variable("HOME")) return fs::path(home) / ".config" / "vantro" / "registry";
  return fs::path("/tmp") / ("vantro-registry-" + std::to_string(::getuid()));
}

fs::path RegistryMachineFolder() {
  if (const char* both = Variable("VANTRO_REGISTRY")) return fs::path(both);
  if (const char* machine = Variable("VANTRO_MACHINE_REGISTRY")) return fs::path(machine);
  return fs::path(kMachineRegistryFolder);
}

bool RegUseCurrentUserOf(std::uint32_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] != '/')
    return false;
  const fs::path folder = fs::path(found->pw_dir) / ".config" / "vantro" / "registry";
  return ::setenv("VANTRO_USER_REGISTRY", folder.c_str(), 1) == 0;
}

LSTATUS RegOpenKeyEx(HKEY key, std::wstring_view subKey, std::uint32_t access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  std::vector<std::wstring> parts;
  if (!SplitPath(subKey, &parts)) return ERROR_INVALID_PARAMETER;
  for (auto& dir : ref.dirs)
    for (const auto& p : parts) dir /= Encode('k', p);
  bool exists = false;
  for (const auto& dir : ref.dirs) exists = exists || KeyExists(dir);
  if (!exists) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(std::move(ref), access);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY key, std::wstring_view subKey, std::uint32_t access, HKEY* result,
                       bool* created) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (created) *created = false;
  KeyRef ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  std::vector<std::wstring> parts;
  if (!SplitPath(subKey, &parts)) return ERROR_INVALID_PARAMETER;

  // In the classes view, the key goes below the deepest of its ancestors that exists (the
  // handle's own key counts): into the user's tree when that key exists there, else into the
  // machine's. A new key right below the classes root is the machine's.
  std::size_t target = 0;
  if (ref.classes) {
    auto depth = [&](fs::path dir) {
      int found = DirExists(dir) ? 0 : -1;
      for (std::size_t i = 0; i < parts.size() && found == static_cast<int>(i); ++i)
        if (DirExists(dir /= Encode('k', parts[i]))) found = static_cast<int>(i) + 1;
      return found;
    };
    const int user = depth(ref.dirs[0]), machine = depth(ref.dirs[1]);
    const bool toUser = user > machine || (user == machine && user >= 0 && !(user == 0 && IsClassesRoot(ref)));
    target = toUser ? 0 : 1;
  }

  const fs::path base = ref.dirs[target];
  if (IsHiveFolder(base)) {
    if (LSTATUS st = MakeFolders(base); st != ERROR_SUCCESS) return st;
  } else if (!DirExists(base)) {
    if (!(ref.classes && IsPredefined(key))) return ERROR_KEY_DELETED;
    // Software\Classes below the hive, made on demand, with proper name files.
    const fs::path hive = base.parent_path().parent_path();
    bool made;
    LSTATUS st = MakeFolders(hive);
    if (st == ERROR_SUCCESS) st = MakeKeyFolder(hive, L"Software", &made);
    if (st == ERROR_SUCCESS) st = MakeKeyFolder(hive / Encode('k', L"Software"), L"Classes", &made);
    if (st != ERROR_SUCCESS) return st;
  }

  // Every key folder must leave room for the longest name of an entry inside it; a key too
  // deep for that is refused before anything is made.
  fs::path dir = base;
  for (const auto& p : parts) dir /= Encode('k', p);
  if (dir.native().size() + 2 + kMaxEncoded > PATH_MAX) return ERROR_FILENAME_EXCED_RANGE;

  // The keys on the way are made one by one; a failure takes back what this call made.
  std::vector<fs::path> made;
  bool wasCreated = false;
  dir = base;
  for (const auto& p : parts) {
    LSTATUS st = MakeKeyFolder(dir, p, &wasCreated);
    if (st != ERROR_SUCCESS) {
      // Deepest first; a key that someone else has put something into meanwhile stays.
      while (!made.empty() && UnmakeKeyFolder(made.back())) made.pop_back();
      return st == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : st;
    }
    dir /= Encode('k', p);
    if (wasCreated) made.push_back(dir);
  }
  if (created) *created = wasCreated;

  KeyRef out;
  out.classes = ref.classes;
  if (ref.classes) {
    out.dirs = ref.dirs;
    for (auto& d : out.dirs)
      for (const auto& p : parts) d /= Encode('k', p);
  } else {
    out.dirs = {dir};
  }
  *result = NewHandle(std::move(out), access);
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  if (!key || key->magic != RegKeyObject::kMagic) return ERROR_INVALID_HANDLE;
  key->magic = 0;
  delete key;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueEx(HKEY key, std::wstring_view valueName, std::uint32_t* type, void* data,
                        std::uint32_t* cbData) {
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  RegValue value;
  LSTATUS st = QueryRaw(key, valueName, &value);
  if (st != ERROR_SUCCESS) return st;
  if (type) *type = value.type;
  const auto size = static_cast<std::uint32_t>(value.data.size());
  if (!cbData) return ERROR_SUCCESS;
  if (!data) {
    *cbData = size;
    return ERROR_SUCCESS;
  }
  if (*cbData < size) {
    *cbData = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(data, value.data.data(), size);
  *cbData = size;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueEx(HKEY key, std::wstring_view valueName, std::uint32_t type, const void* data,
                      std::uint32_t cbData) {
  KeyRef ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!ValidValueName(valueName) || (cbData && !data)) return ERROR_INVALID_PARAMETER;
  const fs::path& dir = WriteFolder(ref);
  if (!KeyExists(dir)) return ERROR_KEY_DELETED;
  if (IsHiveFolder(dir))
    if (LSTATUS st = MakeFolders(dir); st != ERROR_SUCCESS) return st;
  const std::string name = WideToUtf8(valueName);
  std::string content(kValueMagic, 4);
  const auto nameLen = static_cast<std::uint32_t>(name.size());
  content.append(reinterpret_cast<const char*>(&type), 4);
  content.append(reinterpret_cast<const char*>(&nameLen), 4);
  content += name;
  if (cbData) content.append(static_cast<const char*>(data), cbData);
  return AtomicWrite(dir, dir / Encode('v', valueName), content);
}

LSTATUS RegDeleteValue(HKEY key, std::wstring_view valueName) {
  KeyRef ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!ValidValueName(valueName)) return ERROR_INVALID_PARAMETER;
  if (::unlink((WriteFolder(ref) / Encode('v', valueName)).c_str()) == 0) return ERROR_SUCCESS;
  return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ErrnoToStatus(errno);
}

LSTATUS RegDeleteKey(HKEY key, std::wstring_view subKey) {
  fs::path dir;
  if (LSTATUS st = KeyToDelete(key, subKey, &dir); st != ERROR_SUCCESS) return st;
  if (IsHiveFolder(dir) || !ListEntries(dir, 'k').empty()) return ERROR_ACCESS_DENIED;
  return RemoveTree(dir);
}

LSTATUS RegDeleteTree(HKEY key, std::wstring_view subKey) {
  fs::path dir;
  if (LSTATUS st = KeyToDelete(key, subKey, &dir); st != ERROR_SUCCESS) return st;
  std::vector<std::wstring> parts;
  SplitPath(subKey, &parts);
  return parts.empty() || IsHiveFolder(dir) ? ClearTree(dir) : RemoveTree(dir);
}

LSTATUS RegEnumKeys(HKEY key, std::vector<std::wstring>* names) {
  if (!names) return ERROR_INVALID_PARAMETER;
  names->clear();
  KeyRef ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  std::vector<std::pair<std::wstring, std::wstring>> found;  // folded, shown
  bool any = false;
  for (const auto& dir : ref.dirs) {
    if (!KeyExists(dir)) continue;
    any = true;
    for (const auto& e : ListEntries(dir, 'k')) {
      std::wstring shown = KeyDisplayName(dir / e);
      std::wstring folded = CaseInsensitiveKey(shown);
      if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.first == folded; }))
        found.emplace_back(std::move(folded), std::move(shown));
    }
  }
  if (!any) return ERROR_KEY_DELETED;
  std::sort(found.begin(), found.end());
  for (auto& f : found) names->push_back(std::move(f.second));
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValues(HKEY key, std::vector<RegValue>* values) {
  if (!values) return ERROR_INVALID_PARAMETER;
  values->clear();
  KeyRef ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::vector<std::pair<std::wstring, RegValue>> found;
  bool any = false;
  for (const auto& dir : ref.dirs) {
    if (!KeyExists(dir)) continue;
    any = true;
    for (const auto& e : ListEntries(dir, 'v')) {
      RegValue v;
      if (ReadValueFile(dir / e, &v) != ERROR_SUCCESS) continue;
      std::wstring folded = CaseInsensitiveKey(v.name);
      if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.first == folded; }))
        found.emplace_back(std::move(folded), std::move(v));
    }
  }
  if (!any) return ERROR_KEY_DELETED;
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& f : found) values->push_back(std::move(f.second));
  return ERROR_SUCCESS;
}

LSTATUS RegGetValue(HKEY key, std::wstring_view valueName, RegValue* value) {
  RegValue v;
  LSTATUS st = QueryRaw(key, valueName, &v);
  if (st == ERROR_SUCCESS && value) *value = std::move(v);
  return st;
}

LSTATUS RegSetDword(HKEY key, std::wstring_view valueName, std::uint32_t value) {
  return RegSetValueEx(key, valueName, REG_DWORD, &value, sizeof value);
}

LSTATUS RegSetString(HKEY key, std::wstring_view valueName, std::wstring_view value, std::uint32_t type) {
  const auto data = RegStringToData(value);
  return RegSetValueEx(key, valueName, type, data.data(), static_cast<std::uint32_t>(data.size()));
}

LSTATUS RegSetBinary(HKEY key, std::wstring_view valueName, const std::vector<std::uint8_t>& value) {
  return RegSetValueEx(key, valueName, REG_BINARY, value.data(), static_cast<std::uint32_t>(value.size()));
}

LSTATUS RegQueryDword(HKEY key, std::wstring_view valueName, std::uint32_t* value) {
  RegValue v;
  LSTATUS st = QueryRaw(key, valueName, &v);
  if (st != ERROR_SUCCESS) return st;
  if (v.type != REG_DWORD || v.data.size() != 4) return ERROR_INVALID_PARAMETER;
  if (value) std::memcpy(value, v.data.data(), 4);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryString(HKEY key, std::wstring_view valueName, std::wstring* value) {
  RegValue v;
  LSTATUS st = QueryRaw(key, valueName, &v);
  if (st != ERROR_SUCCESS) return st;
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
  if (value) *value = RegDataToString(v.data);
  return ERROR_SUCCESS;
}

bool RegParseDword(std::wstring_view text, std::uint32_t* value) {
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  const std::wstring_view digits = hex ? text.substr(2) : text;
  if (digits.empty()) return false;
  std::uint64_t n = 0;
  for (wchar_t c : digits) {
    int d = -1;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (hex && c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (hex && c >= L'A' && c <= L'F') d = c - L'A' + 10;
    if (d < 0) return false;
    n = n * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (n > 0xFFFFFFFFull) return false;
  }
  if (value) *value = static_cast<std::uint32_t>(n);
  return true;
}

std::wstring RegDataToString(const std::vector<std::uint8_t>& data) {
  std::wstring s(data.size() / sizeof(wchar_t), L'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * sizeof(wchar_t));
  if (auto z = s.find(L'\0'); z != std::wstring::npos) s.resize(z);
  return s;
}

std::vector<std::uint8_t> RegStringToData(std::wstring_view text) {
  std::vector<std::uint8_t> data((text.size() + 1) * sizeof(wchar_t), 0);
  if (!text.empty()) std::memcpy(data.data(), text.data(), text.size() * sizeof(wchar_t));
  return data;
}

HKEY RegRootFromName(std::wstring_view name) {
  const std::wstring n = Fold(name);
  if (n == L"HKCU" || n == L"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  if (n == L"HKLM" || n == L"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  if (n == L"HKCR" || n == L"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
  return nullptr;
}

std::wstring RegRootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
  if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
  return {};
}

}  // namespace platform
