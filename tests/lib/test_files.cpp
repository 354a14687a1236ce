// The file layer: binding, search order, locks against other processes,
// statuses and safe saving under real faults.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/appinit.h"
#include "support/resets.h"

namespace {

const uid_t NOBODY = 65534;

std::string lstring(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : "<null>"; }

struct L {
  uchar b[LSTR_BUF + 1];
  explicit L(const std::string &s) {
    size_t n = s.size() > 255 ? 255 : s.size();
    b[0] = static_cast<uchar>(n);
    memcpy(b + 1, s.data(), n);
    b[n + 1] = 0;
  }
  operator clstr() const { return b; }
};

void putfile(const std::string &path, const std::string &data, mode_t mode = 0644) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

std::string getfile(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  std::string out;
  char buf[4096];
  ssize_t r;
  while ((r = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(r));
  close(fd);
  return out;
}

std::vector<std::string> listdir(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void rmtree(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    for (const std::string &n : listdir(path)) rmtree(path + "/" + n);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Runs fn in a forked child and gives its exit code (fn's result), or
// 200 + signal when it died.
int in_child(const std::function<int()> &fn) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 200 + WTERMSIG(st);
}

// As in_child, as the unprivileged user when the tests run as root (root
// ignores permission bits).
int as_user(const std::function<int()> &fn) {
  return in_child([&] {
    if (geteuid() == 0 && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) return 199;
    return fn();
  });
}

// A second process holding a whole-file lock until told to let go.
class Holder {
 public:
  Holder(const std::string &path, short type) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) abort();
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
      struct flock l {};
      l.l_type = type;
      l.l_whence = SEEK_SET;
      char ok = (fd >= 0 && fcntl(fd, F_SETLK, &l) == 0) ? 'y' : 'n';
      if (write(up[1], &ok, 1) != 1) _exit(1);
      char c;
      if (read(down[0], &c, 1) < 0) _exit(1);
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    tochild_ = down[1];
    char ok = 'n';
    if (read(up[0], &ok, 1) != 1) ok = 'n';
    close(up[0]);
    held_ = ok == 'y';
  }
  ~Holder() { release(); }
  bool held() const { return held_; }
  void release() {
    if (pid_ <= 0) return;
    char c = 'x';
    if (write(tochild_, &c, 1) != 1) {
    }
    close(tochild_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int tochild_ = -1;
  bool held_ = false;
};

// Which lock another process could take on path now: 'x' exclusive, 's'
// only shared, '-' none.
char lock_seen(const std::string &path) {
  int r = in_child([&]() -> int {
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return 1;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &l) == 0) return 'x';
    l.l_type = F_RDLCK;
    if (fcntl(fd, F_SETLK, &l) == 0) return 's';
    return '-';
  });
  return static_cast<char>(r);
}

class Files : public ::testing::Test {
 protected:
  std::string root, launch, home, inst;
  const char *saved_vorlex = nullptr;

  void SetUp() override {
    // The installation's messages, for the texts of errors and questions.
    if (const char *v = getenv("VORLEX")) {
      vorlex_dir = v;
      read_messages();
    }
    saved_vorlex = vorlex_dir;
    char tmpl[] = "/tmp/vxfilesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    chmod(root.c_str(), 0755);
    launch = root + "/launch";
    home = root + "/home";
    inst = root + "/inst";
    for (const std::string &d : {launch, home, inst}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    launch_dir = launch.c_str();
    home_dir = home.c_str();
    vorlex_dir = inst.c_str();
    fl_reset();
    reset_errors();
    reset_controls_state();
  }
  void TearDown() override {
    fl_reset();
    launch_dir = nullptr;
    home_dir = nullptr;
    vorlex_dir = saved_vorlex;
    reset_controls_state();
    rmtree(root);
  }

  // Binds f to name; the test fails when that does not work.
  void bind(fcb &f, const std::string &name, u16 mode) { ASSERT_EQ(FLSetFCB(&f, L(name), 1, mode), FL_OK) << name; }

  std::string readall(fcb &f) {
    FLSetPos(&f, 0);
    std::string out;
    char buf[512];
    for (;;) {
      u32 st = FLRead(&f, buf, sizeof buf);
      out.append(buf, factual);
      if (st != FL_OK) break;
    }
    return out;
  }

  // A complete safe save of data over f's file.
  u32 save(fcb &f, const std::string &data) {
    u32 st = FLStartWriting(&f);
    if (st != FL_OK) return st;
    if (FLSetEOF(&f, 0) == FL_OK) FLWrite(&f, data.data(), static_cast<u32>(data.size()));
    return FLEndWriting(&f);
  }
};

// ---- Binding --------------------------------------------------------------

TEST_F(Files, BindingResolvesRelativeNamesOnceAndRefusesLongPaths) {
  fcb f;
  bind(f, "sub/sheet.wkv", 2);
  EXPECT_EQ(lstring(f.fullname), launch + "/sub/sheet.wkv");
  EXPECT_EQ(lstring(f.basename), "sheet.wkv");
  EXPECT_EQ(f.type, 1);
  EXPECT_EQ(f.mode, 2);
  EXPECT_EQ(f.flags, 0);
  FLFreeFCB(&f);

  bind(f, "/abs/dir/", 0);
  EXPECT_EQ(lstring(f.fullname), "/abs/dir/");
  EXPECT_EQ(lstring(f.basename), "");
  FLFreeFCB(&f);

  // The joined path may have 255 characters, never more, and is never cut.
  std::string fits(255 - launch.size() - 1, 'n');
  bind(f, fits, 0);
  EXPECT_EQ(lstring(f.fullname).size(), 255u);
  FLFreeFCB(&f);
  fcb g;
  EXPECT_EQ(FLSetFCB(&g, L(fits + "n"), 1, 0), FL_LONGNAME);
  EXPECT_EQ(fstatus, FL_LONGNAME);
  EXPECT_EQ(g.fullname, nullptr);
  EXPECT_EQ(g.basename, nullptr);
  EXPECT_EQ(g.flags, 0);
  FLFreeFCB(&g);  // harmless on a block without names
  FLError();
  EXPECT_EQ(cerror, -1);
  EXPECT_NE(std::string(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]).find("too long"), std::string::npos);
}

TEST_F(Files, BindingOutOfMemoryKeepsNothing) {
  for (int after = 0; after < 3; after++) {
    fcb f;
    reset_errors();
    vxfailalloc(after);
    u32 st = FLSetFCB(&f, L("x.wkv"), 1, 2);
    vxfailalloc(-1);
    EXPECT_EQ(st, FL_NOMEM) << after;
    EXPECT_EQ(f.fullname, nullptr);
    EXPECT_EQ(f.basename, nullptr);
    EXPECT_EQ(f.givenname, nullptr);
    EXPECT_EQ(lerror, 21);
  }
}

TEST_F(Files, ExistsDeleteAndOpenAgreeAfterTheDirectoryChanges) {
  putfile(launch + "/doc.txt", "launch");
  putfile(root + "/doc.txt", "elsewhere");
  char *old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(root.c_str()), 0);
  fcb f;
  bind(f, "doc.txt", 0);
  EXPECT_EQ(FLExists(L("doc.txt")), 1);
  EXPECT_EQ(FLExists(L("none.txt")), 0);
  EXPECT_EQ(FLExists(L("")), 0);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  EXPECT_EQ(readall(f), "launch");
  FLClose(&f);
  EXPECT_EQ(FLDelete(&f), 1);
  EXPECT_EQ(getfile(launch + "/doc.txt"), "<missing>");
  EXPECT_EQ(getfile(root + "/doc.txt"), "elsewhere");
  EXPECT_EQ(FLExists(L("doc.txt")), 0);
  EXPECT_EQ(FLDelete(&f), 0);
  FLFreeFCB(&f);
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

// ---- Search order ---------------------------------------------------------

TEST_F(Files, SearchOrder) {
  struct Case {
    const char *name;
    const char *where;  // l h i: directories holding the file, in that order
    mode_t mode;        // of the copies in launch and home
    bool foreign;       // copies in launch and home belong to another user
    u32 status;
    const char *found;  // the directory whose copy was opened
  };
  const Case cases[] = {
      {"doc.wkv", "lhi", 0644, false, FL_OK, "l"},
      {"doc.wkv", "hi", 0644, false, FL_OK, "h"},
      {"doc.wkv", "i", 0644, false, FL_FAIL, ""},  // not a system name
      {"printer.info", "i", 0644, false, FL_OK, "i"},
      {"DG", "hi", 0644, false, FL_OK, "h"},
      {".vorlex_cmds", "lhi", 0664, false, FL_OK, "i"},  // group may write
      {"VXScript", "li", 0646, false, FL_OK, "i"},       // others may write
      {"Startup.scv", "lhi", 0644, true, FL_OK, "i"},    // not the user's
      {"VrlxHelp", "l", 0664, false, FL_NOACCESS, ""},   // nowhere trusted
      {"doc.wkv", "l", 0666, true, FL_OK, "l"},          // documents: no test
      {"dg", "i", 0644, false, FL_FAIL, ""},             // names are exact
  };
  for (const Case &c : cases) {
    if (c.foreign && geteuid() != 0) continue;  // only root can give a file away
    SCOPED_TRACE(std::string(c.name) + " in " + c.where);
    for (const std::string &d : {launch, home, inst}) unlink((d + "/" + c.name).c_str());
    for (const char *w = c.where; *w; w++) {
      std::string dir = *w == 'l' ? launch : *w == 'h' ? home : inst;
      putfile(dir + "/" + c.name, std::string(1, *w), *w == 'i' ? 0644 : c.mode);
      if (c.foreign && *w != 'i') {
        ASSERT_EQ(chown((dir + "/" + c.name).c_str(), NOBODY, NOBODY), 0);
      }
    }
    fcb f;
    bind(f, c.name, 0);
    EXPECT_EQ(FLOpen(&f), c.status);
    if (c.status == FL_OK) {
      EXPECT_EQ(readall(f), c.found);
      std::string dir = *c.found == 'l' ? launch : *c.found == 'h' ? home : inst;
      EXPECT_EQ(lstring(f.fullname), dir + "/" + c.name);
    } else {
      EXPECT_EQ(f.flags & FLF_OPEN, 0);
    }
    FLFreeFCB(&f);
  }
}

TEST_F(Files, StartFolderProgramFilesAreUsedOnlyWhenAllowed) {
  const char *names[] = {".vorlex_cmds", "DG", "VXScript", "Startup.scv", "printer.info"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    fl_reset();
    reset_controls_state();
    const std::string copy = launch + "/" + name;
    putfile(copy, "launch");
    putfile(home + "/" + name, "home");
    putfile(inst + "/" + name, "inst");
    auto opened = [&](const char *want) {
      fcb f;
      bind(f, name, 0);
      ASSERT_EQ(FLOpen(&f), FL_OK);
      EXPECT_EQ(readall(f), want);
      EXPECT_EQ(FLIsOwnFile(&f), 1);
      FLFreeFCB(&f);
    };
    // Asked, refused: the search goes on to the home folder, and the copy
    // is no file of the user's own.
    queue_box_answers({2});
    opened("home");
    auto log = box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.find("\"" + copy + "\""), std::string::npos) << log[0].text;
    EXPECT_NE(log[0].text.find("started in"), std::string::npos) << log[0].text;
    ASSERT_EQ(log[0].buttons.size(), 2u);
    EXPECT_EQ(log[0].buttons[0], "Yes");
    EXPECT_EQ(log[0].buttons[1], "No");
    EXPECT_EQ(log[0].def, 2);
    fcb c;
    bind(c, copy, 0);
    EXPECT_EQ(FLIsOwnFile(&c), 0);
    // Asked once: the refusal holds for the same contents.
    opened("home");
    EXPECT_EQ(box_log().size(), 1u);
    // Without the home copy the installation's is next.
    unlink((home + "/" + name).c_str());
    opened("inst");
    EXPECT_EQ(box_log().size(), 1u);
    // A changed file asks again; allowed, it is used and is the user's own.
    putfile(copy, "launch, changed");
    queue_box_answers({1});
    opened("launch, changed");
    EXPECT_EQ(box_log().size(), 2u);
    EXPECT_EQ(FLIsOwnFile(&c), 1);
    opened("launch, changed");
    EXPECT_EQ(box_log().size(), 2u);
    // Changed behind the answer, it is no longer the allowed file.
    putfile(copy, "launch, again");
    EXPECT_EQ(FLIsOwnFile(&c), 0);
    queue_box_answers({1});
    opened("launch, again");
    EXPECT_EQ(box_log().size(), 3u);
    FLFreeFCB(&c);
    // Found damaged, the allowed copy is passed over, once.
    EXPECT_EQ(FLPassOver(L(name)), 1);
    EXPECT_EQ(FLPassOver(L(name)), 0);
    opened("inst");
    EXPECT_EQ(box_log().size(), 3u);
    unlink(copy.c_str());
  }
}

TEST_F(Files, ProgramFilesOfTheHomeFolderAndOtherNamesAskNothing) {
  // Started in the home folder: its copies are the user's own.
  putfile(home + "/printer.info", "home");
  putfile(inst + "/printer.info", "inst");
  launch_dir = home.c_str();
  fcb f;
  bind(f, "printer.info", 0);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  EXPECT_EQ(readall(f), "home");
  FLFreeFCB(&f);
  // The help file and documents of the start folder are used as before.
  launch_dir = launch.c_str();
  putfile(launch + "/VrlxHelp", "launch");
  putfile(launch + "/book.wkv", "launch");
  for (const char *name : {"VrlxHelp", "book.wkv"}) {
    bind(f, name, 0);
    ASSERT_EQ(FLOpen(&f), FL_OK) << name;
    EXPECT_EQ(readall(f), "launch");
    FLFreeFCB(&f);
  }
  EXPECT_EQ(box_log().size(), 0u);
  EXPECT_EQ(FLPassOver(L("VrlxHelp")), 0);
}

TEST_F(Files, SearchSkipsAPlaceWhosePathIsTooLong) {
  std::string longhome = "/" + std::string(250, 'h');
  home_dir = longhome.c_str();
  putfile(inst + "/.vorlex_msgs", "i");
  fcb f;
  bind(f, ".vorlex_msgs", 0);
  EXPECT_EQ(FLOpen(&f), FL_OK);
  EXPECT_EQ(readall(f), "i");
  FLFreeFCB(&f);
  // Not found anywhere: the last place's status.
  bind(f, "gone.wkv", 0);
  EXPECT_EQ(FLOpen(&f), FL_LONGNAME);
  FLFreeFCB(&f);
}

TEST_F(Files, CreateIsNeverSearched) {
  putfile(home + "/new.txt", "home");
  fcb f;
  bind(f, "new.txt", 1);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  EXPECT_EQ(lstring(f.fullname), home + "/new.txt");
  ASSERT_EQ(FLCreate(&f), FL_OK);
  EXPECT_EQ(lstring(f.fullname), launch + "/new.txt");
  EXPECT_EQ(FLWrite(&f, "abc", 3), FL_OK);
  FLFreeFCB(&f);
  EXPECT_EQ(getfile(launch + "/new.txt"), "abc");
  EXPECT_EQ(getfile(home + "/new.txt"), "home");
  struct stat st;
  ASSERT_EQ(stat((launch + "/new.txt").c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// ---- Transfer and position ------------------------------------------------

TEST_F(Files, ReadWriteAndPositionStatuses) {
  putfile(launch + "/data", "0123456789");
  fcb f;
  bind(f, "data", 2);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  EXPECT_EQ(f.mode, 2);
  EXPECT_EQ(FLGetEOF(&f), 10);
  char buf[16];
  EXPECT_EQ(FLSetPos(&f, 6), FL_OK);
  EXPECT_EQ(FLRead(&f, buf, 10), FL_EOF);
  EXPECT_EQ(factual, 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(FLRead(&f, buf, 10), FL_EOF);
  EXPECT_EQ(factual, 0u);
  EXPECT_EQ(FLRead(&f, buf, 0), FL_OK);
  EXPECT_EQ(FLWrite(&f, buf, 0), FL_OK);
  EXPECT_EQ(FLGetPos(&f), 10);
  EXPECT_EQ(FLSetPos(&f, -1), FL_FAIL);
  EXPECT_EQ(FLSetPos(&f, 2), FL_OK);
  EXPECT_EQ(FLRead(&f, buf, 3), FL_OK);
  EXPECT_EQ(std::string(buf, 3), "234");
  EXPECT_EQ(FLSetEOF(&f, 10), FL_OK);  // only 0 is carried out
  EXPECT_EQ(getfile(launch + "/data"), "0123456789");
  FLClose(&f);
  EXPECT_EQ(FLRead(&f, buf, 1), FL_FAIL);
  EXPECT_EQ(FLWrite(&f, buf, 1), FL_FAIL);
  EXPECT_EQ(FLGetEOF(&f), -1);
  FLFreeFCB(&f);
}

TEST_F(Files, WriteTextTurnsLineEndsAndCharacters) {
  fcb f;
  bind(f, "out.txt", 1);
  ASSERT_EQ(FLCreate(&f), FL_OK);
  const uchar text[] = {'a', '\r', 0x8E, '\r', 'b'};  // 0x8E: e acute
  EXPECT_EQ(FLWriteText(&f, text, sizeof text), FL_OK);
  EXPECT_EQ(factual, 5u);
  FLFreeFCB(&f);
  EXPECT_EQ(getfile(launch + "/out.txt"), "a\n\xE9\nb");
}

TEST_F(Files, IfDeleteRemovesOnlyAnEmptyFile) {
  putfile(launch + "/full", "x");
  fcb f;
  bind(f, "empty", 1);
  ASSERT_EQ(FLCreate(&f), FL_OK);
  if_delete(&f);
  EXPECT_EQ(f.flags & FLF_OPEN, 0);
  EXPECT_EQ(getfile(launch + "/empty"), "<missing>");
  FLFreeFCB(&f);
  bind(f, "full", 1);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  if_delete(&f);
  EXPECT_EQ(getfile(launch + "/full"), "x");
  FLFreeFCB(&f);
}

TEST_F(Files, DirectoryIsRefused) {
  ASSERT_EQ(mkdir((launch + "/folder").c_str(), 0755), 0);
  for (u16 mode : {0, 2, 4}) {
    fcb f;
    bind(f, "folder", mode);
    EXPECT_EQ(FLOpen(&f), FL_FAIL) << mode;
    EXPECT_EQ(f.flags & FLF_OPEN, 0);
    FLFreeFCB(&f);
  }
  fcb f;
  bind(f, "folder", 1);
  EXPECT_EQ(FLCreate(&f), FL_FAIL);
  FLFreeFCB(&f);
}

TEST_F(Files, PermissionRefusals) {
  putfile(launch + "/ro.wkv", "read only", 0444);
  putfile(launch + "/secret.wkv", "hidden", 0000);
  ASSERT_EQ(mkdir((launch + "/locked").c_str(), 0555), 0);
  std::string ro = launch + "/ro.wkv";
  int r = as_user([&] {
    fcb f;
    if (FLSetFCB(&f, L("ro.wkv"), 1, 2) != FL_OK) return 1;
    // No write permission: opened read only, mode 0.
    if (FLOpen(&f) != FL_OK || f.mode != FLM_READ || !(f.flags & FLF_OPEN)) return 2;
    if (FLWrite(&f, "x", 1) == FL_OK) return 3;
    // A save of a file the user may not write is refused up front.
    if (FLStartWriting(&f) != FL_NOACCESS) return 4;
    FLFreeFCB(&f);
    if (FLSetFCB(&f, L("secret.wkv"), 1, 0) != FL_OK) return 5;
    if (FLOpen(&f) != FL_NOACCESS) return 6;
    FLError();
    if (cerror != -1) return 7;
    std::string text(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
    if (text.find("Permission denied") == std::string::npos) return 8;
    FLFreeFCB(&f);
    // Creating in a directory the user may not write.
    if (FLSetFCB(&f, L("locked/new.wkv"), 1, 1) != FL_OK) return 9;
    if (FLCreate(&f) != FL_NOACCESS) return 10;
    reset_errors();
    FLError();
    text.assign(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
    if (text != "The folder \"" + launch + "/locked\" cannot be written: nothing can be saved in it.") return 11;
    FLFreeFCB(&f);
    return 0;
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(getfile(ro), "read only");
  EXPECT_EQ(listdir(launch), (std::vector<std::string>{"locked", "ro.wkv", "secret.wkv"}));
  EXPECT_EQ(listdir(launch + "/locked"), std::vector<std::string>{});
}

// ---- Locks against another process ----------------------------------------

TEST_F(Files, OpeningADocumentInUseGivesReadOnly) {
  std::string path = launch + "/shared.wkv";
  putfile(path, "doc");
  {
    Holder other(path, F_RDLCK);
    ASSERT_TRUE(other.held());
    fcb f;
    bind(f, "shared.wkv", 2);
    EXPECT_EQ(FLOpen(&f), FL_OK);
    EXPECT_EQ(f.mode, FLM_READ);
    EXPECT_EQ(readall(f), "doc");
    EXPECT_EQ(FLWrite(&f, "x", 1), FL_FAIL);  // read only now
    FLFreeFCB(&f);
  }
  // Free again: read-write, holding the shared lock, so a second copy of
  // the program falls back to read only.
  fcb f;
  bind(f, "shared.wkv", 2);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  EXPECT_EQ(f.mode, 2);
  EXPECT_EQ(lock_seen(path), 's');
  int r = in_child([&] {
    fcb g;
    if (FLSetFCB(&g, L("shared.wkv"), 1, 2) != FL_OK || FLOpen(&g) != FL_OK) return 1;
    return g.mode == FLM_READ ? 0 : 2;
  });
  EXPECT_EQ(r, 0);
  // The locks belong to the open file: a second block of this program finds
  // the file in use too, and closing that one (or any other descriptor of
  // the file) leaves the first block's lock in place.
  fcb g;
  bind(g, "shared.wkv", 2);
  ASSERT_EQ(FLOpen(&g), FL_OK);
  EXPECT_EQ(g.mode, FLM_READ);
  FLFreeFCB(&g);
  EXPECT_EQ(getfile(path), "doc");
  EXPECT_EQ(lock_seen(path), 's');
  FLClose(&f);
  EXPECT_EQ(lock_seen(path), 'x');  // closing drops the lock
  FLFreeFCB(&f);
  // Mode 4 is never locked.
  bind(f, "shared.wkv", 4);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  EXPECT_EQ(f.mode, 4);
  EXPECT_EQ(lock_seen(path), 'x');
  FLFreeFCB(&f);
}

TEST_F(Files, StartReadingAsksToTryAgainWhileLockedExclusively) {
  std::string path = launch + "/busy.wkv";
  putfile(path, "doc");
  fcb f;
  bind(f, "busy.wkv", 0);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  Holder other(path, F_WRLCK);
  ASSERT_TRUE(other.held());
  queue_box_answers({1, 1, 2});  // OK, OK, Cancel
  EXPECT_EQ(FLStartReading(&f), FL_FAIL);
  const auto &log = box_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].text.find(launch + "/busy.wkv"), std::string::npos) << log[0].text;
  EXPECT_EQ(log[0].buttons.size(), 2u);
  EXPECT_EQ(log[0].buttons[0], okstring ? lstring(okstring) : "OK");
  EXPECT_EQ(log[0].buttons[1], cancelstring ? lstring(cancelstring) : "Cancel");
  EXPECT_EQ(log[0].def, 1);
  EXPECT_EQ(log[0].cancel, 2);
  EXPECT_EQ(log[0].title, "Message");

  // Once the other process lets go, trying again succeeds (a box
  // answers OK when nothing is queued).
  other.release();
  reset_controls_state();
  EXPECT_EQ(FLStartReading(&f), FL_OK);
  EXPECT_EQ(lock_seen(path), 's');
  FLEndReading(&f);
  EXPECT_EQ(lock_seen(path), 'x');
  FLFreeFCB(&f);
}

TEST_F(Files, SaveWaitsForTheExclusiveLockBeforeMovingAnything) {
  std::string path = launch + "/sheet.wkv";
  putfile(path, "original");
  fcb f;
  bind(f, "sheet.wkv", 2);
  Holder other(path, F_RDLCK);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  ASSERT_EQ(f.mode, FLM_READ);  // in use elsewhere
  queue_box_answers({2});
  EXPECT_EQ(FLStartWriting(&f), FL_FAIL);
  EXPECT_EQ(box_log().size(), 1u);
  EXPECT_EQ(getfile(path), "original");
  EXPECT_EQ(listdir(launch), std::vector<std::string>{"sheet.wkv"});
  EXPECT_TRUE(f.flags & FLF_OPEN);

  other.release();
  ASSERT_EQ(FLStartWriting(&f), FL_OK);
  // During the save another copy finds the file locked exclusively: it opens
  // it read only and is asked before reading.
  int r = in_child([&] {
    reset_controls_state();
    queue_box_answers({2});
    fcb g;
    if (FLSetFCB(&g, L(path), 1, 2) != FL_OK || FLOpen(&g) != FL_OK) return 1;
    if (g.mode != FLM_READ) return 2;
    if (FLStartReading(&g) != FL_FAIL || box_log().size() != 1) return 3;
    return 0;
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(getfile(path), "original");
  ASSERT_EQ(FLSetEOF(&f, 0), FL_OK);
  ASSERT_EQ(FLWrite(&f, "new", 3), FL_OK);
  EXPECT_EQ(FLEndWriting(&f), FL_OK);
  EXPECT_EQ(getfile(path), "new");
  EXPECT_EQ(lock_seen(path), 's');  // back to the shared lock
  FLFreeFCB(&f);
}

// A new file is made where nothing is; what is there already is opened
// only when it is this run's own earlier copy, and never while another
// program has it open. A link, or another's file, is left alone.
TEST_F(Files, CreateReopensOnlyItsOwnCopyAndNeverOneInUse) {
  std::string path = launch + "/used.txt";
  putfile(path, "keep me");
  fcb f;
  bind(f, "used.txt", 1);
  EXPECT_EQ(FLCreate(&f), FL_FAIL);
  EXPECT_EQ(f.flags & FLF_OPEN, 0);
  EXPECT_EQ(getfile(path), "keep me");
  FLError();
  std::string text(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
  EXPECT_NE(text.find(path), std::string::npos) << text;
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(FLCreate(&f), FL_OK);
  ASSERT_EQ(FLWrite(&f, "mine", 4), FL_OK);
  FLClose(&f);
  {
    Holder other(path, F_RDLCK);
    EXPECT_EQ(FLCreate(&f), FL_FAIL);
    EXPECT_EQ(f.flags & FLF_OPEN, 0);
    EXPECT_EQ(getfile(path), "mine");
    other.release();
  }
  // The copy is opened as it is: only a safe save replaces it, whole.
  ASSERT_EQ(FLCreate(&f), FL_OK);
  EXPECT_EQ(getfile(path), "mine");
  ASSERT_EQ(FLStartWriting(&f), FL_OK);
  ASSERT_EQ(FLSetEOF(&f, 0), FL_OK);
  ASSERT_EQ(FLWrite(&f, "new", 3), FL_OK);
  ASSERT_EQ(FLEndWriting(&f), FL_OK);
  EXPECT_EQ(getfile(path), "new");
  FLClose(&f);
  // Replaced whole, it is still this run's own copy.
  ASSERT_EQ(FLCreate(&f), FL_OK);
  FLClose(&f);
  // The same name as a link to another file: refused, the file kept.
  putfile(launch + "/other.txt", "other");
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink((launch + "/other.txt").c_str(), path.c_str()), 0);
  EXPECT_EQ(FLCreate(&f), FL_FAIL);
  EXPECT_EQ(getfile(launch + "/other.txt"), "other");
  FLFreeFCB(&f);
}

// A save goes only to the name that still holds the file that was opened,
// or to a name that has since become free; a name that now holds another
// file or a link is refused, and what it holds is left alone.
TEST_F(Files, ASaveGoesOnlyWhereTheOpenedFileStillIs) {
  const std::string path = launch + "/book.wkv", other = home + "/other.txt";
  struct row {
    const char *what;
    void (*change)(const std::string &path, const std::string &other);
    bool saved;
  } rows[] = {
      {"unchanged", [](const std::string &, const std::string &) {}, true},
      {"removed", [](const std::string &p, const std::string &) { unlink(p.c_str()); }, true},
      {"replaced by another file",
       [](const std::string &p, const std::string &) {
         putfile(p + ".new", "theirs");
         rename((p + ".new").c_str(), p.c_str());
       },
       false},
      {"replaced by a link",
       [](const std::string &p, const std::string &o) {
         unlink(p.c_str());
         if (symlink(o.c_str(), p.c_str())) {}
       },
       false},
  };
  for (const row &r : rows) {
    putfile(path, "original");
    putfile(other, "other");
    fcb f;
    bind(f, "book.wkv", 2);
    ASSERT_EQ(FLOpen(&f), FL_OK) << r.what;
    r.change(path, other);
    reset_errors();
    u32 st = FLStartWriting(&f);
    if (st == FL_OK) {
      ASSERT_EQ(FLSetEOF(&f, 0), FL_OK);
      ASSERT_EQ(FLWrite(&f, "saved", 5), FL_OK);
      st = FLEndWriting(&f);
    }
    EXPECT_EQ(st == FL_OK, r.saved) << r.what;
    EXPECT_EQ(getfile(other), "other") << r.what;
    if (r.saved) {
      EXPECT_EQ(getfile(path), "saved") << r.what;
    } else {
      EXPECT_EQ(st, FL_FAIL) << r.what;
      EXPECT_NE(getfile(path), "saved") << r.what;
      FLError();
      std::string text(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
      EXPECT_NE(text.find("\"" + path + "\""), std::string::npos) << r.what << ": " << text;
    }
    FLFreeFCB(&f);
    unlink(path.c_str());
    EXPECT_EQ(listdir(launch), std::vector<std::string>{}) << r.what;
  }
}

TEST_F(Files, RangeLocks) {
  std::string path = launch + "/range";
  putfile(path, std::string(100, 'r'));
  fcb f;
  bind(f, "range", 2);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  ASSERT_EQ(FLUnlockRange(&f, 0, 99), FL_OK);  // drop the shared lock
  EXPECT_EQ(FLLockRange(&f, 10, 19), FL_OK);
  auto probe = [&](off_t start) {
    return in_child([&] {
      int fd = open(path.c_str(), O_RDWR);
      struct flock l {};
      l.l_type = F_WRLCK;
      l.l_whence = SEEK_SET;
      l.l_start = start;
      l.l_len = 5;
      return fcntl(fd, F_SETLK, &l) == 0 ? 1 : 0;
    });
  };
  EXPECT_EQ(probe(15), 0);
  EXPECT_EQ(probe(20), 1);
  EXPECT_EQ(FLUnlockRange(&f, 10, 19), FL_OK);
  EXPECT_EQ(probe(15), 1);
  EXPECT_EQ(FLLockRange(&f, 5, 4), FL_FAIL);
  FLFreeFCB(&f);
}

// ---- Safe saving ----------------------------------------------------------

TEST_F(Files, SaveReplacesTheFileAndKeepsItsPermissions) {
  std::string path = launch + "/book.wkv";
  putfile(path, std::string(5000, 'o'), 0640);
  ASSERT_EQ(symlink("book.wkv", (launch + "/link.wkv").c_str()), 0);
  fcb f;
  bind(f, "link.wkv", 2);
  ASSERT_EQ(FLOpen(&f), FL_OK);
  EXPECT_EQ(save(f, "short"), FL_OK);
  EXPECT_EQ(getfile(path), "short");
  struct stat st;
  ASSERT_EQ(lstat((launch + "/link.wkv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link stays a link
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640);
  EXPECT_EQ(listdir(launch), (std::vector<std::string>{"book.wkv", "link.wkv"}));
  // The block goes on with the new file, open and shared-locked.
  EXPECT_TRUE(f.flags & FLF_OPEN);
  EXPECT_EQ(readall(f), "short");
  EXPECT_EQ(lock_seen(path), 's');
  EXPECT_EQ(save(f, "again"), FL_OK);
  EXPECT_EQ(getfile(path), "again");
  FLFreeFCB(&f);

  // A first save of a file that does not exist yet.
  bind(f, "fresh.wkv", 2);
  EXPECT_EQ(save(f, "first"), FL_OK);
  EXPECT_EQ(getfile(launch + "/fresh.wkv"), "first");
  FLFreeFCB(&f);
}

TEST_F(Files, FailedOrAbandonedSavesLeaveTheOriginal) {
  std::string path = launch + "/book.wkv";
  const std::string original = "the original contents\r\n";
  putfile(path, original);
  fcb f;
  bind(f, "book.wkv", 2);
  ASSERT_EQ(FLOpen(&f), FL_OK);

  // A caller's failure reaches FLEndWriting through fstatus. Emptying
  // during the save (FLSetEOF or FLCreate) empties the new file only.
  ASSERT_EQ(FLStartWriting(&f), FL_OK);
  ASSERT_EQ(FLSetEOF(&f, 0), FL_OK);
  ASSERT_EQ(FLWrite(&f, "half", 4), FL_OK);
  ASSERT_EQ(FLCreate(&f), FL_OK);
  EXPECT_EQ(getfile(path), original);
  ASSERT_EQ(FLWrite(&f, "half", 4), FL_OK);
  fstatus = FL_FAIL;
  EXPECT_EQ(FLEndWriting(&f), FL_FAIL);
  EXPECT_EQ(fstatus, FL_FAIL);
  EXPECT_EQ(getfile(path), original);
  EXPECT_EQ(listdir(launch), std::vector<std::string>{"book.wkv"});
  EXPECT_EQ(readall(f), original);  // the original is the open file again
  EXPECT_EQ(lock_seen(path), 's');

  // Saves that stop without FLEndWriting: closing, freeing, or a new save.
  ASSERT_EQ(FLStartWriting(&f), FL_OK);
  FLWrite(&f, "zz", 2);
  FLClose(&f);
  EXPECT_EQ(getfile(path), original);
  EXPECT_EQ(listdir(launch), std::vector<std::string>{"book.wkv"});
  EXPECT_EQ(lock_seen(path), 'x');
  ASSERT_EQ(FLOpen(&f), FL_OK);
  ASSERT_EQ(FLStartWriting(&f), FL_OK);
  EXPECT_EQ(FLStartWriting(&f), FL_FAIL);  // one save at a time
  FLFreeFCB(&f);
  EXPECT_EQ(getfile(path), original);
  EXPECT_EQ(listdir(launch), std::vector<std::string>{"book.wkv"});
}

TEST_F(Files, SaveIntoADirectoryTheUserCannotWriteIsRefused) {
  std::string path = launch + "/book.wkv";
  putfile(path, "original", 0666);
  chmod(launch.c_str(), 0555);
  int r = as_user([&] {
    fcb f;
    if (FLSetFCB(&f, L("book.wkv"), 1, 2) != FL_OK || FLOpen(&f) != FL_OK || f.mode != 2) return 1;
    if (FLStartWriting(&f) != FL_NOACCESS) return 2;
    // The message names the folder, not the file, as what refused.
    reset_errors();
    FLError();
    std::string text(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
    if (text != "The folder \"" + launch + "\" cannot be written: nothing can be saved in it.") return 4;
    // The original is still open, read-write, with the shared lock.
    if (!(f.flags & FLF_OPEN) || FLGetEOF(&f) != 8) return 3;
    FLFreeFCB(&f);
    return 0;
  });
  chmod(launch.c_str(), 0755);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(getfile(path), "original");
  EXPECT_EQ(listdir(launch), std::vector<std::string>{"book.wkv"});
}

TEST_F(Files, FileSizeLimitGivesShortWriteThenTooBig) {
  std::string path = launch + "/big.wkv";
  const std::string original(300, 'o');
  putfile(path, original);
  int r = in_child([&] {
    struct rlimit rl = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 1;
    fcb f;
    if (FLSetFCB(&f, L("big.wkv"), 1, 2) != FL_OK || FLOpen(&f) != FL_OK) return 2;
    if (FLStartWriting(&f) != FL_OK || FLSetEOF(&f, 0) != FL_OK) return 3;
    std::string data(160, 'n');
    if (FLWrite(&f, data.data(), 60) != FL_OK || factual != 60) return 4;
    if (FLWrite(&f, data.data(), 100) != FL_EOF || factual != 40) return 5;  // partial
    if (FLWrite(&f, data.data(), 10) != FL_TOOBIG || factual != 0) return 6;
    if (FLEndWriting(&f) != FL_TOOBIG) return 7;
    FLError();
    std::string text(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
    if (text.find("File too large") == std::string::npos) return 8;
    FLFreeFCB(&f);
    return 0;
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(getfile(path), original);
  EXPECT_EQ(listdir(launch), std::vector<std::string>{"big.wkv"});
}

TEST_F(Files, DeviceFullWriteFails) {
  fcb f;
  bind(f, "/dev/full", 3);
  // Never created over (it is there and not this run's): opened as the
  // print file is, on a descriptor of its own.
  EXPECT_EQ(FLCreate(&f), FL_FAIL);
  f.descriptor = open("/dev/full", O_RDWR | O_CLOEXEC);
  ASSERT_GE(f.descriptor, 0);
  f.flags |= FLF_OPEN | FLF_WRITABLE;
  EXPECT_EQ(FLWrite(&f, "data", 4), FL_FAIL);
  EXPECT_EQ(factual, 0u);
  FLError();
  std::string text(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
  EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
  // A device is never the target of a save: nothing is made beside it.
  std::vector<std::string> before = listdir("/dev");
  EXPECT_EQ(FLStartWriting(&f), FL_FAIL);
  EXPECT_EQ(listdir("/dev"), before);
  FLFreeFCB(&f);
}

TEST_F(Files, ErrorTexts) {
  fstatus = FL_NULBYTE;
  FLError();
  EXPECT_EQ(cerror, 1075);
  reset_errors();
  fstatus = FL_LONGLINE;
  FLError();
  EXPECT_EQ(cerror, 1075);
  reset_errors();
  fcb f;
  bind(f, "missing.wkv", 0);
  EXPECT_EQ(FLOpen(&f), FL_FAIL);
  FLError();
  EXPECT_EQ(cerror, -1);
  std::string text(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
  EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
  // Message 67 around the system's text (the text alone without a message
  // file).
  std::string format = getcmessage(67);
  size_t at = format.find("%s");
  if (at == std::string::npos) at = format.size();
  EXPECT_EQ(text.substr(0, at), format.substr(0, at));
  FLFreeFCB(&f);
}

}  // namespace
