// The file layer. See files.h for the rules it keeps.
#include "lib/files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "lib/messages.h"
#include "lib/passedover.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "lib/xlate.h"
#include "shell/appinit.h"

u32 fstatus = 0;
u32 factual = 0;
const char *launch_dir = nullptr;
const char *home_dir = nullptr;
s32 total_fds = 0;

const char *const vorlex_files[FL_SYSTEM_NAMES] = {
    "DG", "VXScript", "VrlxHelp", "printer.info", "Startup.scv", ".vorlex_cmds", ".vorlex_msgs",
};

namespace {

// The system error behind the last failure, for FLError.
int flerrno = 0;

// One save at a time.
struct savestate {
  fcb *f = nullptr;       // the block being saved, null when none
  int origfd = -1;        // the original, holding the exclusive lock; -1 new
  int tempfd = -1;        // the new file the writes go to
  int dirfd = -1;         // the folder both names are taken in
  std::string tempbase;   // external names inside that folder
  std::string realbase;
  std::string realname;   // the whole path, for messages
  bool fresh = false;     // the name holds nothing: it must stay free
};
savestate save;

// The files this run created, by device and inode: a name that holds one
// of them is this run's own earlier copy and may be made anew.
struct fileid {
  dev_t dev;
  ino_t ino;
};
std::vector<fileid> ownfiles;

bool isown(const struct stat &st) {
  if (!S_ISREG(st.st_mode)) return false;
  for (const fileid &x : ownfiles)
    if (x.dev == st.st_dev && x.ino == st.st_ino) return true;
  return false;
}

void addown(const struct stat &st) {
  if (!isown(st)) ownfiles.push_back({st.st_dev, st.st_ino});
}

void dropown(const struct stat &st) {
  for (size_t i = 0; i < ownfiles.size(); i++)
    if (ownfiles[i].dev == st.st_dev && ownfiles[i].ino == st.st_ino) {
      ownfiles.erase(ownfiles.begin() + long(i));
      return;
    }
}

bool sameid(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Failures the system has no number for: the folder of a save cannot be
// written, and the name no longer holds the file that was opened.
enum { ERR_FOLDER = -1001, ERR_CHANGED = -1002 };
enum : s16 { MSG_FOLDER = 152, MSG_CHANGED = 153 };
std::string errname;  // the folder or file those failures name

u32 setstatus(u32 st, int err) {
  fstatus = st;
  flerrno = err;
  return st;
}

u32 ok() {
  fstatus = FL_OK;
  return FL_OK;
}

// Status of a failed system call.
u32 fail(int err) {
  u32 st;
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      st = FL_NOACCESS;
      break;
    case ENAMETOOLONG:
      st = FL_LONGNAME;
      break;
    default:
      st = FL_FAIL;
  }
  return setstatus(st, err);
}

bool isopen(const fcb *f) { return f && (f->flags & FLF_OPEN) && f->descriptor >= 0; }

// ---- Names ------------------------------------------------------------

// Internal characters of a name -> the external bytes the system sees.
std::string to_external(const uchar *s, size_t n) {
  std::string out(reinterpret_cast<const char *>(s), n);
  fname_wc2ec(reinterpret_cast<uchar *>(out.data()), static_cast<u32>(n));
  return out;
}

// External bytes of a directory -> internal characters.
std::string to_internal(const char *s) {
  std::string out(s);
  fname_ec2wc(reinterpret_cast<uchar *>(out.data()), static_cast<u32>(out.size()));
  return out;
}

std::string lstr_text(clstr s) {
  if (!s) return std::string();
  return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

// dir (external, NUL-terminated) joined with name (internal): the internal
// path in out. false when it would exceed 255 characters.
bool joinpath(const char *dir, const std::string &name, std::string &out) {
  std::string d = to_internal(dir);
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  if (d.empty() || d.back() != '/') d += '/';
  out = d + name;
  return out.size() <= LSTR_MAX;
}

std::string current_dir() {
  std::string buf(4096, '\0');
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
  buf.resize(strlen(buf.c_str()));
  return buf;
}

// The directory relative names are bound to (external).
std::string launch_base() { return launch_dir && *launch_dir ? std::string(launch_dir) : current_dir(); }

// The absolute internal path a name is bound to. 0, 5 (a NUL inside) or 6.
u32 resolve(const std::string &name, std::string &out) {
  if (name.find('\0') != std::string::npos) return setstatus(FL_FAIL, EINVAL);
  if (name.empty() || name[0] == '/') {
    out = name;
    return FL_OK;
  }
  if (!joinpath(launch_base().c_str(), name, out)) return setstatus(FL_LONGNAME, ENAMETOOLONG);
  return FL_OK;
}

lstr make_lstr(const std::string &s) {
  uchar buf[LSTR_BUF];
  size_t n = s.size() > size_t(LSTR_MAX) ? size_t(LSTR_MAX) : s.size();
  buf[0] = static_cast<uchar>(n);
  memcpy(buf + 1, s.data(), n);
  return stralloc(buf);
}

// ---- Descriptors and locks ---------------------------------------------

int sysopen(const std::string &path, int flags, mode_t perm = 0) {
  int fd;
  do fd = open(path.c_str(), flags | O_CLOEXEC, perm);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Locks belong to the open file, not to the process (open-file-description
// locks): opening and closing the same file elsewhere in the program does
// not drop them, and they meet other processes' record locks as usual.
int setlock(int fd, short type, off_t start = 0, off_t len = 0) {
  struct flock l;
  memset(&l, 0, sizeof l);
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = start;
  l.l_len = len;
  int r;
  do r = fcntl(fd, F_OFD_SETLK, &l);
  while (r < 0 && errno == EINTR);
  return r;
}

bool lock_refused(int err) { return err == EAGAIN || err == EACCES; }

// Back from the exclusive lock of a save that did not start: the shared
// lock that modes 1-3 keep while open, none for the others.
void unwind_lock(int fd, u16 mode) {
  setlock(fd, static_cast<short>((mode >= FLM_RW1 && mode <= FLM_RW3) ? F_RDLCK : F_UNLCK));
}

// After a save: the shared lock again (never locked in mode 4).
void settle_lock(int fd, u16 mode) { setlock(fd, static_cast<short>(mode == FLM_NOLOCK ? F_UNLCK : F_RDLCK)); }

void closefd(int fd) {
  if (fd >= 0) close(fd);
}

// The name of a save's new file in its directory: ".vxsave-", the saved
// file's base name (cut so the whole name fits a directory entry), "-" and
// six characters that mkostemp fills in.
std::string tempprefix(const std::string &base) {
  return ".vxsave-" + base.substr(0, NAME_MAX - 15) + "-";
}

// Removes the new files that earlier saves of the same base name left in
// the folder when they were stopped midway. A save under way holds its
// new file's write lock, so only files whose write lock is free go: never
// one another program holds, never anything but a plain file.
void removeleftovers(int dirfd, const std::string &prefix) {
  int dup = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  DIR *d = dup >= 0 ? fdopendir(dup) : nullptr;
  if (!d) {
    closefd(dup);
    return;
  }
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool made = true;  // the six characters maketemp puts
    for (size_t i = prefix.size(); i < name.size(); i++)
      made = made && ((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'Z') ||
                      (name[i] >= 'a' && name[i] <= 'z'));
    if (!made) continue;
    int fd = openat(dirfd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && setlock(fd, F_WRLCK) == 0 &&
        fstatat(dirfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameid(now, st))
      unlinkat(dirfd, name.c_str(), 0);
    close(fd);
  }
  closedir(d);
}

// A new file of a fresh name prefix + six letters or digits in the folder,
// made with O_EXCL | O_NOFOLLOW: never anything that was there before.
// Its name in out; -1 with errno on failure.
int maketemp(int dirfd, const std::string &prefix, std::string &out) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static u32 counter = 0;
  for (int tries = 0; tries < 100; tries++) {
    u8 r[6];
    if (getentropy(r, sizeof r) != 0) {
      struct timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      const u64 x = u64(t.tv_nsec) * 2654435761u + u64(getpid()) * 40503u + ++counter;
      for (int i = 0; i < 6; i++) r[i] = u8(x >> (8 * i));
    }
    out = prefix;
    for (u8 c : r) out += letters[c % 62];
    int fd;
    do fd = openat(dirfd, out.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The folder of an external path and the name inside it.
void splitpath(const std::string &path, std::string &dir, std::string &base) {
  const size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the folder of a save; -1 with errno.
int opendirfd(const std::string &dir) {
  int fd;
  do fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int blocking(int fd);

// Opens an existing file read-write. A symbolic link is followed only when
// it is the user's own (or the system's) in a folder only they may write: a
// link someone else could have planted in a shared folder never leads a
// save to another file; it gives EPERM with *foreign set. -1 with errno on failure; the descriptor does not block.
int openrw(const std::string &ext, bool *foreign) {
  *foreign = false;
  int fd = sysopen(ext, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0 || errno != ELOOP) return fd;
  struct stat link, again, folder;
  if (lstat(ext.c_str(), &link) != 0) return -1;
  std::string dir, base;
  splitpath(ext, dir, base);
  // Only the user (or the system) could have put the link there: its own,
  // in a folder no one else may write.
  auto mine = [](const struct stat &st) { return st.st_uid == geteuid() || st.st_uid == 0; };
  if (!S_ISLNK(link.st_mode) || !mine(link) || stat(dir.c_str(), &folder) != 0 || !mine(folder) ||
      (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *foreign = true;
    errno = EPERM;
    return -1;
  }
  fd = sysopen(ext, O_RDWR | O_NONBLOCK);
  if (fd < 0) return -1;
  // The link is still the one judged above.
  if (lstat(ext.c_str(), &again) != 0 || !sameid(link, again) || again.st_uid != link.st_uid) {
    close(fd);
    *foreign = true;
    errno = EPERM;
    return -1;
  }
  return fd;
}

// The same for a save: the descriptor blocks.
int openexisting(const std::string &ext, bool *foreign) { return blocking(openrw(ext, foreign)); }

int blocking(int fd) {
  if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Drops an unfinished save: the new file goes, the original stays as it is.
void abandon_save() {
  if (!save.f) return;
  closefd(save.tempfd);
  if (!save.tempbase.empty()) unlinkat(save.dirfd, save.tempbase.c_str(), 0);
  closefd(save.origfd);
  closefd(save.dirfd);
  fcb *f = save.f;
  f->descriptor = -1;
  f->flags &= static_cast<u16>(~(FLF_OPEN | FLF_WRITABLE));
  save = savestate();
}

bool saving(const fcb *f) { return f && save.f == f; }

bool rwmode(u16 mode) { return mode >= FLM_RW1 && mode <= FLM_RW3; }

// Installs an open descriptor in f.
void install(fcb *f, int fd, bool writable) {
  f->descriptor = fd;
  f->flags = static_cast<u16>((f->flags & ~FLF_WRITABLE) | FLF_OPEN | (writable ? FLF_WRITABLE : 0));
}

// Replaces f's full name by path (internal, at most 255 characters).
void rebind(fcb *f, const std::string &path) {
  if (lstr_text(f->fullname) == path) return;
  lstr n = make_lstr(path);
  if (!n) return;  // keeps the old name; the report was made
  if_free(&f->fullname);
  f->fullname = n;
}

// Takes the locks of a freshly opened read-write descriptor: the exclusive
// lock, turned into the shared one in the same call; refused means another
// process has the file, and the block becomes read only.
void lock_on_open(fcb *f, int fd) {
  if (!rwmode(f->mode)) return;
  if (setlock(fd, F_WRLCK) == 0)
    setlock(fd, F_RDLCK);
  else
    f->mode = FLM_READ;
}

// The file starts as a worksheet of this program does (the current and
// the first version, and the run-time sheet).
bool worksheet(int fd) {
  static const char *const sigs[] = {"VRLXVXSS0110", "VRLXVXSS01b1", "VRLXRTSS0110"};
  char head[12];
  if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) return false;
  for (const char *s : sigs)
    if (memcmp(head, s, sizeof head) == 0) return true;
  return false;
}

// A system file outside the installation directory is trusted only when it
// belongs to the user and no one else may write it.
bool trusted(const struct stat &st) {
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

u16 FLIsSystemName(clstr s) {
  if (!s) return 0;
  for (const char *n : vorlex_files)
    if (strlen(n) == s[0] && memcmp(n, s + 1, s[0]) == 0) return 1;
  return 0;
}

namespace {

// The path with every link and "." or ".." taken out; empty when it does
// not lead to a file.
std::string resolved(const std::string &external) {
  char *r = realpath(external.c_str(), nullptr);
  if (!r) return std::string();
  std::string out(r);
  free(r);
  return out;
}

}  // namespace

namespace {

// The resolved external path of the bound file; empty when there is none.
std::string selfpath(const fcb *f) {
  if (!f || !f->fullname) return std::string();
  std::string full = lstr_text(f->fullname);
  return resolved(to_external(reinterpret_cast<const uchar *>(full.data()), full.size()));
}

bool installed(const std::string &self) {
  if (self.empty() || !vorlex_dir || !*vorlex_dir) return false;
  std::string dir = resolved(vorlex_dir);
  if (dir.empty()) return false;
  if (dir.back() != '/') dir += '/';
  return self.compare(0, dir.size(), dir) == 0;
}

}  // namespace

u16 FLIsInstalledFile(const fcb *f) { return installed(selfpath(f)) ? 1 : 0; }

namespace {

// Start-folder copies of program files the user was asked about, by
// resolved path and contents: a changed file is asked about again.
struct launchanswer {
  std::string path, contents;
  bool yes;
};
std::vector<launchanswer> launchanswers;

enum : s16 {
  MSG_ASKFILE = 241,   // 241-245: the question for each asking name
  MSG_REFUSED = 246,   // standard error: not allowed, passed over
  MSG_DAMAGED = 247,   // standard error: damaged, passed over
  MSG_YESWORD = 248,
  MSG_NOWORD = 249,
  MSG_TTYPROMPT = 250,
  MSG_TITLE = 101,
};

// The names whose start-folder copies ask, in the order of their questions.
const char *const asking[] = {".vorlex_cmds", "DG", "VXScript", "Startup.scv", "printer.info"};

int askindex(const std::string &name) {
  for (int i = 0; i < 5; i++)
    if (name == asking[i]) return i;
  return -1;
}

// The start folder is the home folder: the ownership rule alone holds.
bool launchishome() {
  if (!home_dir || !*home_dir) return false;
  std::string l = resolved(launch_base()), h = resolved(home_dir);
  return !l.empty() && l == h;
}

// The whole of a small file; false when it cannot be read or is too large.
bool readwhole(int fd, std::string &out) {
  const off_t cap = off_t(64) << 20;
  out.clear();
  char buf[65536];
  off_t at = 0;
  for (;;) {
    ssize_t r = pread(fd, buf, sizeof buf, at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    out.append(buf, size_t(r));
    at += r;
    if (at > cap) return false;
  }
}

launchanswer *answerfor(const std::string &path) {
  for (launchanswer &a : launchanswers)
    if (a.path == path) return &a;
  return nullptr;
}

// The passed-over notes not yet shown in a box, and those shown.
std::vector<std::string> passedover, passedshown;

// A note of a passed-over file: on standard error, and in a box once boxes
// show (at once when they do already), each text once a run.
void passnote(const char *text) {
  std::fputs(text, stderr);
  std::string t(text);
  while (!t.empty() && t.back() == '\n') t.pop_back();
  for (const std::string &s : passedshown)
    if (s == t) return;
  for (const std::string &s : passedover)
    if (s == t) return;
  passedover.push_back(t);
  if (!dgscripted()) FLShowPassedOver();
}

void stderrmsg(s16 n, const std::string &path) {
  char text[2 * LSTR_BUF];
  VX_sprintf(text, sizeof text, getcmessage(n), path.c_str());
  passnote(text);
}

// Yes or No to the question: a message box once boxes show (or answers
// wait, in tests); before that on the terminal the program was started
// from; without either, No.
bool askuse(const std::string &question) {
  if (!dgscripted() || dganswersqueued() || !isatty(0) || !isatty(2)) {
    uchar t[LSTR_BUF], y[LSTR_BUF], n[LSTR_BUF], title[LSTR_BUF + 1];
    c2pcopy(question.c_str(), t);
    c2pcopy(getcmessage(MSG_YESWORD), y);
    c2pcopy(getcmessage(MSG_NOWORD), n);
    ustrcpy(title, getmessage(MSG_TITLE));
    const uchar *strings[] = {t, y, n};
    return dgmessage(strings, 3, 2, 2, title) == 1;
  }
  int tty = sysopen("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) return false;
  std::string prompt = question + getcmessage(MSG_TTYPROMPT);
  bool yes = false;
  if (write(tty, prompt.data(), prompt.size()) == ssize_t(prompt.size())) {
    char c = 0, first = 0;
    ssize_t r;
    while ((r = read(tty, &c, 1)) == 1 || (r < 0 && errno == EINTR)) {
      if (r != 1) continue;
      if (c == '\n') break;
      if (!first) first = c;
    }
    yes = first == 'y' || first == 'Y';
  }
  close(tty);
  return yes;
}

// Whether the start-folder copy open on fd may be used: asked once for its
// resolved path and contents.
bool launchallowed(int fd, const std::string &ext, const std::string &name) {
  const int q = askindex(name);
  if (q < 0 || launchishome()) return true;
  std::string path = resolved(ext), contents;
  if (path.empty() || !readwhole(fd, contents)) return false;
  launchanswer *a = answerfor(path);
  if (a && a->contents == contents) return a->yes;
  char text[2 * LSTR_BUF];
  VX_sprintf(text, sizeof text, getcmessage(s16(MSG_ASKFILE + q)), path.c_str());
  const bool yes = askuse(text);
  if (!a) {
    launchanswers.push_back({path, std::string(), false});
    a = &launchanswers.back();
  }
  a->contents = std::move(contents);
  a->yes = yes;
  if (!yes) stderrmsg(MSG_REFUSED, path);
  return yes;
}

// The start-folder copy of a system name as an external path; empty when
// the name asks nothing there.
std::string launchcopy(clstr name) {
  std::string n = lstr_text(name), path;
  if (askindex(n) < 0 || launchishome() || !joinpath(launch_base().c_str(), n, path)) return std::string();
  return to_external(reinterpret_cast<const uchar *>(path.data()), path.size());
}

}  // namespace

void FLShowPassedOver() {
  static bool showing = false;
  if (showing) return;
  showing = true;
  while (!passedover.empty()) {
    std::string t = passedover.front();
    passedover.erase(passedover.begin());
    passedshown.push_back(t);
    uchar text[LSTR_BUF];
    c2pcopy(t.substr(0, LSTR_BUF - 1).c_str(), text);
    dlgmessage(text);
  }
  showing = false;
}

u16 FLPassOver(clstr name) {
  std::string ext = launchcopy(name);
  if (ext.empty()) return 0;
  launchanswer *a = answerfor(resolved(ext));
  if (!a || !a->yes) return 0;
  a->yes = false;
  stderrmsg(MSG_DAMAGED, a->path);
  return 1;
}

u16 FLIsOwnFile(const fcb *f) {
  std::string self = selfpath(f);
  if (self.empty()) return 0;
  if (installed(self)) return 1;
  // The user's own copy of a system file: the one the search takes from
  // the launch or the home directory.
  if (!f->basename || !FLIsSystemName(f->basename)) return 0;
  std::string name = lstr_text(f->basename);
  std::string dirs[2] = {launch_base(), home_dir ? home_dir : ""};
  for (const std::string &dir : dirs) {
    std::string path;
    if (dir.empty() || !joinpath(dir.c_str(), name, path)) continue;
    std::string ext = to_external(reinterpret_cast<const uchar *>(path.data()), path.size());
    struct stat st;
    if (stat(ext.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) || !trusted(st)) continue;
    if (&dir == &dirs[0] && askindex(name) >= 0 && !launchishome()) {
      // A start-folder copy counts only as allowed, with these contents.
      const launchanswer *a = answerfor(resolved(ext));
      std::string now;
      int fd = sysopen(ext, O_RDONLY | O_NONBLOCK);
      bool same = fd >= 0 && a && a->yes && readwhole(fd, now) && now == a->contents;
      closefd(fd);
      if (!same) continue;
    }
    return resolved(ext) == self ? 1 : 0;
  }
  return 0;
}

// ---- Control blocks -----------------------------------------------------

u32 FLSetFCB(fcb *f, clstr path, u16 type, u16 mode) {
  f->descriptor = -1;
  f->stream = nullptr;
  f->basename = f->fullname = f->givenname = nullptr;
  f->type = type;
  f->mode = mode;
  f->flags = 0;
  std::string given = lstr_text(path);
  std::string full;
  u32 st = resolve(given, full);
  if (st != FL_OK) return st;
  size_t slash = given.rfind('/');
  std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
  lstr b = make_lstr(base);
  lstr n = b ? make_lstr(full) : nullptr;
  lstr g = nullptr;
  if (n && !given.empty() && given[0] != '/') g = make_lstr(given);
  if (!b || !n || (!g && !given.empty() && given[0] != '/')) {
    if_free(&b);
    if_free(&n);
    if_free(&g);
    return setstatus(FL_NOMEM, ENOMEM);
  }
  f->basename = b;
  f->fullname = n;
  f->givenname = g;
  return ok();
}

void FLFreeFCB(fcb *f) {
  FLClose(f);
  if_free(&f->basename);
  if_free(&f->fullname);
  if_free(&f->givenname);
}

// ---- Opening and closing --------------------------------------------------

u32 FLOpen(fcb *f) {
  if (isopen(f)) FLClose(f);
  std::string full = lstr_text(f->fullname);
  if (full.empty()) return setstatus(FL_FAIL, ENOENT);
  std::string given = lstr_text(f->givenname);
  bool relative = f->givenname != nullptr;
  bool system = relative && FLIsSystemName(f->givenname);
  bool wantrw = rwmode(f->mode);

  // Where to look: the bound path, then the home and installation
  // directories for a relative name.
  struct place {
    const char *dir;   // null: the bound path itself
    bool rotry;        // retry read only when read-write is refused
    bool check;        // trust test for system files
  };
  place places[3];
  int nplaces = 0;
  places[nplaces++] = {nullptr, true, system};
  if (relative) {
    if (home_dir && *home_dir) places[nplaces++] = {home_dir, true, system};
    if (system && vorlex_dir && *vorlex_dir) places[nplaces++] = {vorlex_dir, false, false};
  }

  u32 last = FL_FAIL;
  int lasterr = ENOENT;
  for (int i = 0; i < nplaces; i++) {
    std::string path = full;
    if (relative && !joinpath(places[i].dir ? places[i].dir : launch_base().c_str(), given, path)) {
      last = FL_LONGNAME;
      lasterr = ENAMETOOLONG;
      continue;
    }
    std::string ext = to_external(reinterpret_cast<const uchar *>(path.data()), path.size());
    bool writable = wantrw;
    // Not blocking on the open: a named pipe without a writer would wait
    // for ever before the check below could refuse it.
    // Read-write never through someone else's link: such a file opens
    // read only, as one without write permission does.
    bool foreign = false;
    int fd = wantrw ? openrw(ext, &foreign) : sysopen(ext, O_RDONLY | O_NONBLOCK);
    if (fd < 0 && wantrw && (foreign || (places[i].rotry && (errno == EACCES || errno == EPERM || errno == EROFS)))) {
      writable = false;
      fd = sysopen(ext, O_RDONLY | O_NONBLOCK);
    }
    if (fd < 0) {
      // A place without the file does not hide why an earlier one failed.
      if (errno != ENOENT || i == 0) {
        lasterr = errno;
        last = fail(lasterr);
      }
      continue;
    }
    struct stat st;
    int bad = 0;
    if (fstat(fd, &st) != 0)
      bad = errno;
    else if (S_ISDIR(st.st_mode))
      bad = EISDIR;
    else if (!S_ISREG(st.st_mode))
      bad = -1;  // a pipe, device or socket is no file to read
    else if (places[i].check && !trusted(st))
      bad = EPERM;  // not the user's own: look further
    else if (places[i].check && !(f->flags & FLF_ANYKIND) && worksheet(fd)) {
      // A worksheet saved under a system file's name: look further.
      char warn[2 * LSTR_BUF];
      VX_sprintf(warn, getcmessage(185), ext.c_str());
      passnote(warn);
      bad = EPERM;
    }
    else if (i == 0 && system && !launchallowed(fd, ext, given))
      bad = EPERM;  // a start-folder copy the user did not allow
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
      bad = errno;
    if (bad) {
      close(fd);
      lasterr = bad < 0 ? 0 : bad;
      last = bad < 0 ? setstatus(FL_NOTFILE, 0) : fail(bad);
      continue;
    }
    if (wantrw && !writable) f->mode = FLM_READ;
    install(f, fd, writable);
    rebind(f, path);
    if (writable) lock_on_open(f, fd);
    return ok();
  }
  return setstatus(last, lasterr);
}

u32 FLCreate(fcb *f) {
  // During a save the file being made is the new one.
  if (saving(f)) return FLSetEOF(f, 0);
  if (isopen(f)) FLClose(f);
  std::string path = lstr_text(f->fullname);
  if (f->givenname && !joinpath(launch_base().c_str(), lstr_text(f->givenname), path))
    return setstatus(FL_LONGNAME, ENAMETOOLONG);
  if (path.empty()) return setstatus(FL_FAIL, ENOENT);
  std::string ext = to_external(reinterpret_cast<const uchar *>(path.data()), path.size());
  // A new file, never through a link, never over what is there; or this
  // run's own earlier copy, judged by what the name opens to.
  bool made = true;
  int fd = sysopen(ext, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = sysopen(ext, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !isown(st))) {
      close(fd);
      fd = -1;
    }
    if (fd < 0) {
      errname = ext;
      return setstatus(FL_FAIL, ERR_CHANGED);
    }
  }
  fd = blocking(fd);
  if (fd < 0) {
    int err = errno;
    if (err == EACCES) {
      // The folder, not the file, refuses.
      std::string dir, base;
      splitpath(ext, dir, base);
      if (access(dir.c_str(), W_OK) != 0) {
        errname = dir;
        return setstatus(FL_NOACCESS, ERR_FOLDER);
      }
    }
    return fail(err);
  }
  rebind(f, path);
  struct stat st;
  if (made && fstat(fd, &st) == 0) addown(st);
  // An earlier copy another program has open is left to it. The copy is
  // kept as it is: the safe save that follows replaces it only whole, and
  // a save that fails leaves it.
  if (setlock(fd, F_WRLCK) != 0) {
    int err = errno;
    close(fd);
    return setstatus(FL_FAIL, lock_refused(err) ? EBUSY : err);
  }
  setlock(fd, static_cast<short>(rwmode(f->mode) ? F_RDLCK : F_UNLCK));
  install(f, fd, true);
  return ok();
}

void FLClose(fcb *f) {
  if (!f) return;
  if (saving(f)) {
    abandon_save();
    return;
  }
  if (!isopen(f)) {
    f->flags &= static_cast<u16>(~(FLF_OPEN | FLF_WRITABLE));
    return;
  }
  int r = close(f->descriptor);
  int err = errno;
  f->descriptor = -1;
  f->flags &= static_cast<u16>(~(FLF_OPEN | FLF_WRITABLE));
  if (r != 0 && err != EINTR) fail(err);
}

u32 FLSetEOF(fcb *f, s32 length) {
  if (length != 0) return fstatus;
  if (saving(f)) {
    if (ftruncate(f->descriptor, 0) != 0) return fail(errno);
    if (lseek(f->descriptor, 0, SEEK_SET) < 0) return fail(errno);
    return ok();
  }
  // The file that is open is emptied, under the exclusive lock; nothing
  // is looked up by name again.
  if (!isopen(f) || !(f->flags & FLF_WRITABLE)) return FLCreate(f);
  if (setlock(f->descriptor, F_WRLCK) != 0) {
    int err = errno;
    return setstatus(FL_FAIL, lock_refused(err) ? EBUSY : err);
  }
  int r = ftruncate(f->descriptor, 0);
  int err = errno;
  setlock(f->descriptor, static_cast<short>(rwmode(f->mode) ? F_RDLCK : F_UNLCK));
  if (r != 0) return fail(err);
  if (lseek(f->descriptor, 0, SEEK_SET) < 0) return fail(errno);
  return ok();
}

void if_delete(fcb *f) {
  if (saving(f)) {
    abandon_save();
    return;
  }
  if (!isopen(f)) return;
  s32 len = FLGetEOF(f);
  FLClose(f);
  if (len == 0) {
    std::string path = lstr_text(f->fullname);
    std::string ext = to_external(reinterpret_cast<const uchar *>(path.data()), path.size());
    unlink(ext.c_str());
  }
}

// ---- Transfer and position ----------------------------------------------

u32 FLRead(fcb *f, void *buf, u32 n) {
  factual = 0;
  if (n == 0) return ok();
  if (!isopen(f)) return setstatus(FL_FAIL, EBADF);
  uchar *p = static_cast<uchar *>(buf);
  u32 done = 0;
  while (done < n) {
    ssize_t r = read(f->descriptor, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      factual = done;
      return setstatus(FL_FAIL, errno);
    }
    if (r == 0) break;
    done += static_cast<u32>(r);
  }
  factual = done;
  if (done < n) return setstatus(FL_EOF, ENODATA);
  return ok();
}

u32 FLWrite(fcb *f, const void *buf, u32 n) {
  factual = 0;
  if (n == 0) return ok();
  if (!isopen(f)) return setstatus(FL_FAIL, EBADF);
  // A block opened read only (or left read only by a refused lock) is not
  // written, except by the save that runs on it.
  if ((f->mode == FLM_READ || f->mode == FLM_NOLOCK) && !saving(f)) return setstatus(FL_FAIL, EBADF);
  // A file-size limit must give an error, not end the program.
  static bool xfsz = false;
  if (!xfsz) {
    struct sigaction sa;
    if (sigaction(SIGXFSZ, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL) signal(SIGXFSZ, SIG_IGN);
    xfsz = true;
  }
  const uchar *p = static_cast<const uchar *>(buf);
  u32 done = 0;
  while (done < n) {
    ssize_t r = write(f->descriptor, p + done, n - done);
    if (r < 0) {
      int err = errno;
      if (err == EINTR) continue;
      factual = done;
      if (done > 0) return setstatus(FL_EOF, err);
      return setstatus(err == EFBIG ? FL_TOOBIG : FL_FAIL, err);
    }
    if (r == 0) {
      factual = done;
      return setstatus(done ? FL_EOF : FL_FAIL, ENOSPC);
    }
    done += static_cast<u32>(r);
  }
  factual = done;
  // A save's new file goes to the disk while the rest is made, so that the
  // sync at its end has little left to wait for.
  if (saving(f) && f->descriptor == save.tempfd) sync_file_range(f->descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
  return ok();
}

u32 FLWriteText(fcb *f, const uchar *text, u32 n) {
  factual = 0;
  if (n == 0) return ok();
  uchar *copy = static_cast<uchar *>(erralloc(n));
  if (!copy) return setstatus(FL_FAIL, ENOMEM);
  for (u32 i = 0; i < n; i++) copy[i] = text[i] == '\r' ? '\n' : text[i];
  wc2ec(copy, n, 0);
  u32 st = FLWrite(f, copy, n);
  vxfree(copy);
  return st;
}

s32 FLGetPos(fcb *f) {
  if (!isopen(f)) {
    setstatus(FL_FAIL, EBADF);
    return -1;
  }
  off_t p = lseek(f->descriptor, 0, SEEK_CUR);
  if (p < 0 || p > INT32_MAX) {
    setstatus(FL_FAIL, p < 0 ? errno : EOVERFLOW);
    return -1;
  }
  ok();
  return static_cast<s32>(p);
}

u32 FLSetPos(fcb *f, s32 position) {
  if (!isopen(f)) return setstatus(FL_FAIL, EBADF);
  if (position < 0) return setstatus(FL_FAIL, EINVAL);
  if (lseek(f->descriptor, position, SEEK_SET) < 0) return setstatus(FL_FAIL, errno);
  return ok();
}

s32 FLGetEOF(fcb *f) {
  if (!isopen(f)) {
    setstatus(FL_FAIL, EBADF);
    return -1;
  }
  off_t p = lseek(f->descriptor, 0, SEEK_END);
  if (p < 0 || p > INT32_MAX) {
    setstatus(FL_FAIL, p < 0 ? errno : EOVERFLOW);
    return -1;
  }
  ok();
  return static_cast<s32>(p);
}

// ---- Names ----------------------------------------------------------------

u16 FLExists(clstr path) {
  std::string full;
  if (!path || path[0] == 0) return 0;
  u32 keep = fstatus;
  int keeperr = flerrno;
  u32 st = resolve(lstr_text(path), full);
  fstatus = keep;
  flerrno = keeperr;
  if (st != FL_OK) return 0;
  std::string ext = to_external(reinterpret_cast<const uchar *>(full.data()), full.size());
  struct stat sb;
  return stat(ext.c_str(), &sb) == 0 ? 1 : 0;
}

u16 FLSameFile(const fcb *f, const fcb *named) {
  if (!f || !named || !isopen(f) || f == named) return 0;
  std::string full = lstr_text(named->fullname);
  if (full.empty()) return 0;
  std::string ext = to_external(reinterpret_cast<const uchar *>(full.data()), full.size());
  struct stat a, b;
  if (fstat(f->descriptor, &a) != 0 || stat(ext.c_str(), &b) != 0) return 0;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

u16 FLDelete(fcb *f) {
  std::string full = lstr_text(f->fullname);
  if (full.empty()) return 0;
  std::string ext = to_external(reinterpret_cast<const uchar *>(full.data()), full.size());
  return unlink(ext.c_str()) == 0 ? 1 : 0;
}

// ---- Locks ----------------------------------------------------------------

// The wait before another try at a lock (a guessed length).
enum : long { RETRY_WAIT_MS = 200 };

u16 tryagain(fcb *f) {
  static const uchar okword[] = "\x02OK";
  static const uchar cancelword[] = "\x06"
                                    "Cancel";
  static const uchar title[] = "\x07Message";
  char name[LSTR_BUF];
  p2ccopy(f->fullname ? f->fullname : reinterpret_cast<clstr>(""), name);
  char text[LSTR_BUF];
  const char *fmt = getcmessage(80);
  VX_sprintf(text, sizeof text, *fmt ? fmt : "%s", name);
  uchar ltext[LSTR_BUF];
  c2pcopy(text, ltext);
  // Nobody to ask (no box shown, no answer waiting): the default would try
  // again at once, for ever. The file is refused, by its name.
  if (dgunattended()) {
    VX_sprintf(text, sizeof text, getcmessage(78), name);
    serrorc(text, -1);
    return 0;
  }
  const uchar *items[3] = {ltext, okstring ? okstring : okword, cancelstring ? cancelstring : cancelword};
  if (dgmessage(items, 3, 1, 2, title) != 1) return 0;
  // The holder gets time to let go before the next try.
  struct timespec pause = {0, RETRY_WAIT_MS * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  return 1;
}

u32 FLStartReading(fcb *f) {
  if (!isopen(f)) return setstatus(FL_FAIL, EBADF);
  if (f->mode == FLM_NOLOCK) return ok();
  for (;;) {
    if (setlock(f->descriptor, F_RDLCK) == 0) return ok();
    int err = errno;
    if (!lock_refused(err)) return setstatus(FL_FAIL, err);
    if (!tryagain(f)) return setstatus(FL_FAIL, EBUSY);
  }
}

void FLEndReading(fcb *f) {
  if (isopen(f) && f->mode == FLM_READ) setlock(f->descriptor, F_UNLCK);
}

u32 FLStartWriting(fcb *f) {
  if (save.f) {
    if (save.f == f) return setstatus(FL_FAIL, EBUSY);
    abandon_save();
  }
  std::string full = lstr_text(f->fullname);
  if (full.empty()) return setstatus(FL_FAIL, ENOENT);
  std::string ext = to_external(reinterpret_cast<const uchar *>(full.data()), full.size());

  // The original, on a descriptor that can carry the exclusive lock.
  int origfd = -1;
  if (isopen(f) && (f->flags & FLF_WRITABLE)) {
    origfd = f->descriptor;
  } else {
    bool foreign = false;
    int fd = openexisting(ext, &foreign);
    if (foreign) {
      errname = ext;  // someone else's link
      return setstatus(FL_FAIL, ERR_CHANGED);
    }
    if (fd < 0 && errno != ENOENT) return fail(errno);
    if (fd >= 0) {
      FLClose(f);
      install(f, fd, true);
      origfd = fd;
    } else if (isopen(f)) {
      FLClose(f);  // the file has gone from under its name
    }
  }

  struct stat st;
  memset(&st, 0, sizeof st);
  if (origfd >= 0) {
    if (fstat(origfd, &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return setstatus(FL_FAIL, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // The exclusive lock first: nothing moves before it is ours. A whole-
    // file lock another program holds (flock) refuses it as well.
    for (;;) {
      int err = 0;
      if (setlock(origfd, F_WRLCK) != 0) {
        err = errno;
      } else if (flock(origfd, LOCK_EX | LOCK_NB) != 0) {
        err = errno == EWOULDBLOCK ? EAGAIN : errno;
        unwind_lock(origfd, f->mode);
      } else {
        flock(origfd, LOCK_UN);  // the record lock alone is kept
        break;
      }
      if (!lock_refused(err)) return setstatus(FL_FAIL, err);
      if (!tryagain(f)) return setstatus(FL_FAIL, EBUSY);
    }
  }

  // The new file, beside the real one (through the user's own links).
  std::string real = ext;
  if (origfd >= 0) {
    char *r = realpath(ext.c_str(), nullptr);
    if (r) {
      real = r;
      free(r);
    }
  }
  std::string dir, base;
  splitpath(real, dir, base);
  int dirfd = opendirfd(dir);
  if (dirfd < 0) {
    int err = errno;
    if (origfd >= 0) unwind_lock(origfd, f->mode);
    return fail(err);
  }
  auto refuse = [&](int err, const std::string &name) {
    closefd(dirfd);
    if (origfd >= 0) unwind_lock(origfd, f->mode);
    errname = name;
    return setstatus(err == ERR_FOLDER ? FL_NOACCESS : FL_FAIL, err);
  };
  // The name must still hold the file that was opened: a name that now
  // leads elsewhere is never written.
  // A name that has since been freed takes the new file only while it
  // stays free.
  struct stat now;
  bool fresh = origfd < 0;
  if (origfd >= 0 && fstatat(dirfd, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return refuse(ERR_CHANGED, ext);
    fresh = true;
  } else if (origfd >= 0 && !sameid(now, st)) {
    return refuse(ERR_CHANGED, ext);
  }
  const std::string prefix = tempprefix(base);
  // Leftovers go only while the original's exclusive lock is ours: no
  // other save of the file is between making its new file and locking it.
  if (origfd >= 0) removeleftovers(dirfd, prefix);
  std::string temp;
  int tempfd = maketemp(dirfd, prefix, temp);
  if (tempfd < 0) {
    int err = errno;
    if (err == EACCES || err == EPERM) return refuse(ERR_FOLDER, dir);
    closefd(dirfd);
    if (origfd >= 0) unwind_lock(origfd, f->mode);
    return fail(err);
  }
  mode_t perm;
  if (origfd >= 0) {
    // The owner is kept where the system allows it (an ordinary user cannot
    // give a file away); the permission bits always are.
    if (fchown(tempfd, st.st_uid, st.st_gid) != 0) errno = 0;
    perm = st.st_mode & 0777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    perm = 0666 & ~mask;
  }
  if (fchmod(tempfd, perm) != 0) {
    int err = errno;
    close(tempfd);
    unlinkat(dirfd, temp.c_str(), 0);
    closefd(dirfd);
    if (origfd >= 0) unwind_lock(origfd, f->mode);
    return fail(err);
  }
  setlock(tempfd, F_WRLCK);

  save.f = f;
  save.origfd = origfd;
  save.tempfd = tempfd;
  save.dirfd = dirfd;
  save.tempbase = temp;
  save.realbase = base;
  save.realname = real;
  save.fresh = fresh;
  install(f, tempfd, true);
  return ok();
}

namespace {

// Puts the new file of the save in place: over the original only while the
// name still holds it (judged by what was opened), into a free name only
// while it is free. 0 or an error number.
int putinplace() {
  struct stat orig, now;
  if (!save.fresh) {
    if (fstat(save.origfd, &orig) != 0) return errno;
    if (fstatat(save.dirfd, save.realbase.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameid(now, orig))
      return ERR_CHANGED;
    if (renameat(save.dirfd, save.tempbase.c_str(), save.dirfd, save.realbase.c_str()) != 0) return errno;
    return 0;
  }
  if (renameat2(save.dirfd, save.tempbase.c_str(), save.dirfd, save.realbase.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno == EEXIST) return ERR_CHANGED;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the exclusive rename: a second name that cannot
  // replace anything, then the first one goes.
  if (linkat(save.dirfd, save.tempbase.c_str(), save.dirfd, save.realbase.c_str(), 0) != 0)
    return errno == EEXIST ? ERR_CHANGED : errno;
  unlinkat(save.dirfd, save.tempbase.c_str(), 0);
  return 0;
}

}  // namespace

u32 FLEndWriting(fcb *f) {
  if (!saving(f)) {
    if (isopen(f) && (f->flags & FLF_WRITABLE)) settle_lock(f->descriptor, f->mode);
    return fstatus;
  }
  u32 st = fstatus;
  int err = flerrno;
  if (st == FL_OK && fsync(save.tempfd) != 0) {
    err = errno;
    st = fail(err);
  }
  struct stat orig;
  const bool wasown = save.fresh || (fstat(save.origfd, &orig) == 0 && isown(orig));
  if (st == FL_OK && (err = putinplace()) != 0) {
    if (err == ERR_CHANGED) {
      errname = save.realname;
      st = setstatus(FL_FAIL, err);
    } else {
      st = fail(err);
    }
  }
  if (st == FL_OK) {
    // Make the rename itself durable.
    fsync(save.dirfd);
    closefd(save.dirfd);
    // The copy this run made stays its own under its new contents.
    struct stat made;
    if (wasown && fstat(save.tempfd, &made) == 0) {
      if (!save.fresh) dropown(orig);
      addown(made);
    }
    settle_lock(save.tempfd, f->mode);
    closefd(save.origfd);
    install(f, save.tempfd, true);
    save = savestate();
    return ok();
  }
  // The save failed: the new file goes, the original is the open file again.
  closefd(save.tempfd);
  unlinkat(save.dirfd, save.tempbase.c_str(), 0);
  closefd(save.dirfd);
  if (save.origfd >= 0) {
    install(f, save.origfd, true);
    settle_lock(save.origfd, f->mode);
    lseek(save.origfd, 0, SEEK_SET);
  } else {
    f->descriptor = -1;
    f->flags &= static_cast<u16>(~(FLF_OPEN | FLF_WRITABLE));
  }
  save = savestate();
  return setstatus(st, err);
}

u32 FLLockRange(fcb *f, u32 first, u32 last) {
  if (!isopen(f)) return setstatus(FL_FAIL, EBADF);
  if (last < first) return setstatus(FL_FAIL, EINVAL);
  if (setlock(f->descriptor, F_WRLCK, first, static_cast<off_t>(last) - first + 1) != 0)
    return setstatus(FL_FAIL, errno);
  return ok();
}

u32 FLUnlockRange(fcb *f, u32 first, u32 last) {
  if (!isopen(f)) return setstatus(FL_FAIL, EBADF);
  if (last < first) return setstatus(FL_FAIL, EINVAL);
  if (setlock(f->descriptor, F_UNLCK, first, static_cast<off_t>(last) - first + 1) != 0)
    return setstatus(FL_FAIL, errno);
  return ok();
}

// ---- Errors ---------------------------------------------------------------

void FLError() {
  if (fstatus == FL_NULBYTE || fstatus == FL_LONGLINE) {
    error(1075);
    return;
  }
  if (fstatus == FL_NOTFILE) {
    const char *why = getcmessage(66);
    serrorc(*why ? why : "not a regular file", -1);
    return;
  }
  char text[LSTR_BUF];
  if (flerrno == ERR_FOLDER || flerrno == ERR_CHANGED) {
    std::string name = to_internal(errname.c_str());
    if (name.size() > 200) name = "..." + name.substr(name.size() - 197);
    const char *fmt = getcmessage(flerrno == ERR_FOLDER ? MSG_FOLDER : MSG_CHANGED);
    if (!*fmt) fmt = flerrno == ERR_FOLDER ? "The folder \"%s\" cannot be written" : "\"%s\" was changed by another program";
    VX_sprintf(text, sizeof text, fmt, name.c_str());
    serrorc(text, -1);
    return;
  }
  const char *why = strerrordesc_np(flerrno);
  const char *fmt;
  if (why) {
    fmt = getcmessage(67);
    VX_sprintf(text, sizeof text, *fmt ? fmt : "%s", why);
  } else {
    fmt = getcmessage(68);
    VX_sprintf(text, sizeof text, *fmt ? fmt : "%d", static_cast<s32>(flerrno));
  }
  serrorc(text, -1);
}

u16 FLNotFound() { return fstatus == FL_FAIL && flerrno == ENOENT ? 1 : 0; }

void fl_reset() {
  abandon_save();
  ownfiles.clear();
  launchanswers.clear();
  fstatus = 0;
  factual = 0;
  flerrno = 0;
}
