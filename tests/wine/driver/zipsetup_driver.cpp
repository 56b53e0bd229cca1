// zipsetup-driver: a small Windows console program that the Wine end-to-end
// tests run beside the installer to look at its windows and to act on them.
// Every command prints one UTF-8 JSON object on stdout and exits 0 on
// success; on failure it prints {"error": "..."} and exits 1 (2 for a usage
// error).  Window handles are printed and read as DECIMAL integers ("0x..."
// hexadecimal is accepted on input too).
//
// Commands:
//   windows [--pid N] [--exe PATH] [--visible]   all top-level windows with their child trees
//   window HWND                     one window (top-level or child) with its children
//   click HWND                      PostMessage BM_CLICK
//   mouse-click HWND                PostMessage WM_LBUTTONDOWN + WM_LBUTTONUP at (2, 2) of the window
//   press HWND ID                   PostMessage WM_COMMAND(ID, BN_CLICKED) to a dialog
//   settext HWND TEXT               WM_SETTEXT (TEXT as given on the command line)
//   key HWND VK                     post WM_KEYDOWN + WM_KEYUP (VK number or name: RETURN, ESCAPE, TAB, SPACE, ...)
//   char HWND TEXT                  post WM_CHAR for each character of TEXT
//   close HWND                      PostMessage WM_CLOSE
//   progress HWND                   PBM_GETPOS and range of a progress bar
//   lnk PATH                        read a shell link (.lnk) through IShellLinkW/IPersistFile;
//                                   show_command comes from the file header (Wine's
//                                   IShellLink::Load drops it), show_command_ishelllink
//                                   is what GetShowCmd answers
//   mklnk PATH TARGET [--args A] [--desc D] [--workdir W] [--show N]   write a shell link (for tests)
//   screen                          screen size, work area, virtual screen
//   wait-window --class C [--title T] [--title-contains T] [--pid N] [--exe PATH] [--visible] [--timeout MS]
//                                   --exe: only windows of processes started from PATH (any case)
//   wait-gone HWND [--timeout MS]   wait until a window no longer exists
//   versioninfo PATH                an executable's version resource through GetFileVersionInfoW and
//                                   VerQueryValueW: translations, the fixed part's versions, and the
//                                   strings of the first translation
//   run-watch TIMEOUT_MS COMMANDLINE  starts COMMANDLINE (CreateProcessW without an application name),
//                                   looks at the process's top-level windows every few milliseconds
//                                   until it ends, and prints its exit code (signed) and every window
//                                   it ever had (class, last title, whether it was ever visible, and
//                                   the `window` description when it was first seen visible); after
//                                   TIMEOUT_MS the process is ended and timed_out is true
//   watch WINDOW CONTENT BAR BUTTON [--clicks N] [--answer-on TEXT --answer HWND] [--timeout MS]
//                                   clicks BUTTON N times, then until WINDOW is gone records every change
//                                   of CONTENT's text, BAR's position, BUTTON enabled, WINDOW visible;
//                                   the first text holding TEXT clicks HWND at once
//   argv COMMANDLINE                the arguments CommandLineToArgvW makes of COMMANDLINE
//   text-extent HWND [--font-height N]  the control's text measured in its own font (WM_GETFONT; when
//                                   that cannot be read, as under Wine across processes, the dialog
//                                   face at height N, else the window's DC font) with
//                                   GetTextExtentPoint32W, its client size, the font's height (lfHeight)
//                                   and which font measured it
//   scroll HWND                     an edit box's vertical scroll state: first visible line, line count,
//                                   GetScrollInfo's position, page and range, the client-area top of
//                                   its last character (EM_POSFROMCHAR) and the client height
//   editor TITLE STATEFILE [--stubborn]  a program with unsaved work: a window titled TITLE holding an
//                                   edit box with typed text; asked to close (WM_CLOSE) it writes
//                                   "saved: <text>" to STATEFILE and ends, with --stubborn it writes
//                                   "refused" and stays (as one asking about its unsaved work would)
//   exeicon PATH                    the icon Explorer shows for an executable (ExtractIconExW, index 0):
//                                   number of icon groups, and for the large and the small icon its size
//                                   and pixels (hex, B G R A per pixel, top row first; A is 0 where the
//                                   mask is transparent and 255 elsewhere)
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <winver.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------------ JSON

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Quote(const std::wstring& w) { return Quote(Utf8(w)); }

// A JSON object built field by field.
class Obj {
 public:
  Obj& Raw(const char* key, const std::string& json) {
    if (!body_.empty()) body_ += ",";
    body_ += Quote(std::string(key)) + ":" + json;
    return *this;
  }
  Obj& Str(const char* key, const std::wstring& v) { return Raw(key, Quote(v)); }
  Obj& Str(const char* key, const std::string& v) { return Raw(key, Quote(v)); }
  Obj& Int(const char* key, long long v) { return Raw(key, std::to_string(v)); }
  Obj& UInt(const char* key, unsigned long long v) { return Raw(key, std::to_string(v)); }
  Obj& Bool(const char* key, bool v) { return Raw(key, v ? "true" : "false"); }
  Obj& Null(const char* key) { return Raw(key, "null"); }
  std::string Json() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

std::string Array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += items[i];
  }
  return out + "]";
}

void Emit(const std::string& json) {
  std::string line = json + "\n";
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      !WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
}

int Fail(const std::string& message, int code = 1) {
  Emit(Obj().Str("error", message).Json());
  return code;
}

unsigned long long HandleValue(HWND h) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h));
}

// ------------------------------------------------------------------ arguments

bool ParseNumber(const std::wstring& s, unsigned long long* value) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  unsigned long long v = std::wcstoull(s.c_str(), &end, 0);  // 0x.. hex or decimal
  if (errno != 0 || end == nullptr || *end != L'\0') return false;
  *value = v;
  return true;
}

bool ParseSigned(const std::wstring& s, long long* value) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  long long v = std::wcstoll(s.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != L'\0') return false;
  *value = v;
  return true;
}

bool ParseHwnd(const std::wstring& s, HWND* hwnd) {
  unsigned long long v = 0;
  if (!ParseNumber(s, &v)) return false;
  *hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
  return true;
}

// Options of the form --name VALUE or --flag, after the positional ones.
struct Options {
  std::vector<std::wstring> positional;
  std::vector<std::pair<std::wstring, std::wstring>> named;
  bool Has(const wchar_t* name) const {
    for (const auto& kv : named)
      if (kv.first == name) return true;
    return false;
  }
  std::wstring Get(const wchar_t* name, const std::wstring& def = std::wstring()) const {
    for (const auto& kv : named)
      if (kv.first == name) return kv.second;
    return def;
  }
};

// Flags that take no value.
bool IsFlag(const std::wstring& name) { return name == L"--visible" || name == L"--stubborn"; }

Options ParseOptions(const std::vector<std::wstring>& args, size_t from) {
  Options o;
  for (size_t i = from; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a.size() > 2 && a.compare(0, 2, L"--") == 0) {
      if (IsFlag(a)) {
        o.named.emplace_back(a, L"1");
      } else if (i + 1 < args.size()) {
        o.named.emplace_back(a, args[i + 1]);
        ++i;
      } else {
        o.named.emplace_back(a, L"");
      }
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

// ------------------------------------------------------------------ windows

std::wstring ClassOf(HWND h) {
  wchar_t buf[256] = {0};
  int n = GetClassNameW(h, buf, 256);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// The window text through WM_GETTEXT (with a time limit, so a hung window
// does not hang the driver). The text may grow between the length and the
// text (a log being written): a buffer it fills is read again, larger.
std::wstring TextOf(HWND h) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &length)) {
    wchar_t buf[1024] = {0};
    int n = GetWindowTextW(h, buf, 1024);
    return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
  }
  for (size_t room = static_cast<size_t>(length) + 256;; room *= 2) {
    std::vector<wchar_t> buf(room, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, static_cast<WPARAM>(buf.size()), reinterpret_cast<LPARAM>(buf.data()),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &copied))
      return std::wstring();
    if (copied + 1 < buf.size() || room > (1u << 26)) {
      if (copied > buf.size() - 1) copied = buf.size() - 1;
      return std::wstring(buf.data(), static_cast<size_t>(copied));
    }
  }
}

std::string RectJson(const RECT& r) {
  return Obj()
      .Int("left", r.left)
      .Int("top", r.top)
      .Int("right", r.right)
      .Int("bottom", r.bottom)
      .Int("width", r.right - r.left)
      .Int("height", r.bottom - r.top)
      .Json();
}

std::wstring ProcessImage(DWORD pid) {
  std::wstring result;
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (p) {
    wchar_t buf[MAX_PATH * 2] = {0};
    DWORD size = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(p, 0, buf, &size)) result.assign(buf, size);
    CloseHandle(p);
  }
  return result;
}

std::string ChildrenJson(HWND parent);

// A child window: rect in the parent's client coordinates.
std::string ChildJson(HWND h, HWND parent) {
  RECT r = {0, 0, 0, 0};
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  RECT client = {0, 0, 0, 0};
  GetClientRect(h, &client);
  LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  LONG_PTR exstyle = GetWindowLongPtrW(h, GWL_EXSTYLE);
  return Obj()
      .UInt("hwnd", HandleValue(h))
      .Str("class", ClassOf(h))
      .Str("text", TextOf(h))
      .Int("id", static_cast<long long>(GetDlgCtrlID(h)))
      .Raw("rect", RectJson(r))
      .Int("client_width", client.right)
      .Int("client_height", client.bottom)
      .Bool("visible", IsWindowVisible(h) != FALSE)
      .Bool("style_visible", (style & WS_VISIBLE) != 0)
      .Bool("enabled", IsWindowEnabled(h) != FALSE)
      .UInt("style", static_cast<unsigned long long>(static_cast<DWORD>(style)))
      .UInt("exstyle", static_cast<unsigned long long>(static_cast<DWORD>(exstyle)))
      .Raw("children", ChildrenJson(h))
      .Json();
}

// Direct children, in Z order, each with its own children.
std::string ChildrenJson(HWND parent) {
  std::vector<std::string> items;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    items.push_back(ChildJson(c, parent));
    if (items.size() > 5000) break;  // a loop guard, never reached in practice
  }
  return Array(items);
}

std::string TopLevelJson(HWND h) {
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(h, &pid);
  RECT r = {0, 0, 0, 0};
  GetWindowRect(h, &r);
  RECT client = {0, 0, 0, 0};
  GetClientRect(h, &client);
  POINT origin = {0, 0};
  ClientToScreen(h, &origin);
  LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  LONG_PTR exstyle = GetWindowLongPtrW(h, GWL_EXSTYLE);
  wchar_t title[1024] = {0};
  int n = GetWindowTextW(h, title, 1024);
  return Obj()
      .UInt("hwnd", HandleValue(h))
      .UInt("pid", pid)
      .UInt("tid", tid)
      .Str("exe", ProcessImage(pid))
      .Str("class", ClassOf(h))
      .Str("title", std::wstring(title, n > 0 ? static_cast<size_t>(n) : 0))
      .Raw("rect", RectJson(r))
      .Raw("client", Obj()
                         .Int("width", client.right)
                         .Int("height", client.bottom)
                         .Int("screen_left", origin.x)
                         .Int("screen_top", origin.y)
                         .Json())
      .Bool("visible", IsWindowVisible(h) != FALSE)
      .Bool("enabled", IsWindowEnabled(h) != FALSE)
      .Bool("iconic", IsIconic(h) != FALSE)
      .Bool("zoomed", IsZoomed(h) != FALSE)
      .UInt("owner", HandleValue(GetWindow(h, GW_OWNER)))
      .UInt("style", static_cast<unsigned long long>(static_cast<DWORD>(style)))
      .UInt("exstyle", static_cast<unsigned long long>(static_cast<DWORD>(exstyle)))
      .Raw("children", ChildrenJson(h))
      .Json();
}

struct TopLevelFilter {
  bool by_pid = false;
  DWORD pid = 0;
  bool visible_only = false;
  bool by_class = false;
  std::wstring cls;
  bool by_title = false;
  std::wstring title;
  bool by_title_part = false;
  std::wstring title_part;
  bool by_exe = false;
  std::wstring exe;
};

bool Matches(HWND h, const TopLevelFilter& f) {
  if (f.by_pid) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != f.pid) return false;
  }
  if (f.visible_only && !IsWindowVisible(h)) return false;
  if (f.by_class && ClassOf(h) != f.cls) return false;
  if (f.by_exe) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (CompareStringOrdinal(ProcessImage(pid).c_str(), -1, f.exe.c_str(), -1, TRUE) != CSTR_EQUAL) return false;
  }
  if (f.by_title || f.by_title_part) {
    wchar_t buf[1024] = {0};
    int n = GetWindowTextW(h, buf, 1024);
    std::wstring t(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (f.by_title && t != f.title) return false;
    if (f.by_title_part && t.find(f.title_part) == std::wstring::npos) return false;
  }
  return true;
}

BOOL CALLBACK CollectTopLevel(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

std::vector<HWND> TopLevelWindows(const TopLevelFilter& f) {
  std::vector<HWND> all, out;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&all));
  for (HWND h : all)
    if (Matches(h, f)) out.push_back(h);
  return out;
}

bool FilterFromOptions(const Options& o, TopLevelFilter* f, std::string* error) {
  if (o.Has(L"--pid")) {
    unsigned long long pid = 0;
    if (!ParseNumber(o.Get(L"--pid"), &pid)) {
      *error = "bad --pid";
      return false;
    }
    f->by_pid = true;
    f->pid = static_cast<DWORD>(pid);
  }
  f->visible_only = o.Has(L"--visible");
  if (o.Has(L"--class")) {
    f->by_class = true;
    f->cls = o.Get(L"--class");
  }
  if (o.Has(L"--title")) {
    f->by_title = true;
    f->title = o.Get(L"--title");
  }
  if (o.Has(L"--title-contains")) {
    f->by_title_part = true;
    f->title_part = o.Get(L"--title-contains");
  }
  if (o.Has(L"--exe")) {
    f->by_exe = true;
    f->exe = o.Get(L"--exe");
  }
  return true;
}

// ------------------------------------------------------------------ commands

int CmdWindows(const Options& o) {
  TopLevelFilter f;
  std::string error;
  if (!FilterFromOptions(o, &f, &error)) return Fail(error, 2);
  std::vector<std::string> items;
  for (HWND h : TopLevelWindows(f)) items.push_back(TopLevelJson(h));
  Emit(Obj().Raw("windows", Array(items)).Json());
  return 0;
}

bool NeedWindow(const Options& o, size_t index, HWND* h, int* rc) {
  if (o.positional.size() <= index || !ParseHwnd(o.positional[index], h)) {
    *rc = Fail("expected a window handle (decimal or 0x hex)", 2);
    return false;
  }
  if (!IsWindow(*h)) {
    *rc = Fail("no such window: " + Utf8(o.positional[index]));
    return false;
  }
  return true;
}

int CmdWindow(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  HWND parent = GetAncestor(h, GA_PARENT);
  bool top = parent == nullptr || parent == GetDesktopWindow();
  Emit(Obj().Raw("window", top ? TopLevelJson(h) : ChildJson(h, parent)).Bool("toplevel", top).Json());
  return 0;
}

int Posted(BOOL ok, const char* what) {
  if (!ok) return Fail(std::string(what) + " failed, error " + std::to_string(GetLastError()));
  Emit(Obj().Bool("ok", true).Json());
  return 0;
}

int CmdClick(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  // Posted, not sent: a click that opens a modal box would block SendMessage.
  return Posted(PostMessageW(h, BM_CLICK, 0, 0), "PostMessage(BM_CLICK)");
}

// A left click on a control that is no button (the cover canvas).
int CmdMouseClick(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  const LPARAM at = MAKELPARAM(2, 2);
  if (!PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at)) return Posted(FALSE, "PostMessage(WM_LBUTTONDOWN)");
  return Posted(PostMessageW(h, WM_LBUTTONUP, 0, at), "PostMessage(WM_LBUTTONUP)");
}

int CmdPress(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  long long id = 0;
  if (o.positional.size() < 2 || !ParseSigned(o.positional[1], &id)) return Fail("press HWND ID", 2);
  HWND item = GetDlgItem(h, static_cast<int>(id));
  return Posted(PostMessageW(h, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(item)),
                "PostMessage(WM_COMMAND)");
}

int CmdSetText(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  if (o.positional.size() < 2) return Fail("settext HWND TEXT", 2);
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(o.positional[1].c_str()), SMTO_ABORTIFHUNG, 5000,
                           &result))
    return Fail("WM_SETTEXT timed out or failed, error " + std::to_string(GetLastError()));
  Emit(Obj().Bool("ok", true).Int("result", static_cast<long long>(result)).Str("text", TextOf(h)).Json());
  return 0;
}

struct KeyName {
  const wchar_t* name;
  UINT vk;
};
const KeyName kKeys[] = {
    {L"RETURN", VK_RETURN}, {L"ENTER", VK_RETURN}, {L"ESCAPE", VK_ESCAPE}, {L"ESC", VK_ESCAPE},
    {L"TAB", VK_TAB},       {L"SPACE", VK_SPACE},  {L"BACK", VK_BACK},     {L"DELETE", VK_DELETE},
    {L"LEFT", VK_LEFT},     {L"RIGHT", VK_RIGHT},  {L"UP", VK_UP},         {L"DOWN", VK_DOWN},
    {L"HOME", VK_HOME},     {L"END", VK_END},      {L"PRIOR", VK_PRIOR},   {L"NEXT", VK_NEXT},
    {L"F1", VK_F1},         {L"F4", VK_F4},        {L"F5", VK_F5},
};

bool ParseVk(std::wstring s, UINT* vk) {
  unsigned long long v = 0;
  if (ParseNumber(s, &v)) {
    *vk = static_cast<UINT>(v);
    return true;
  }
  if (s.compare(0, 3, L"VK_") == 0) s = s.substr(3);
  for (auto& c : s) c = static_cast<wchar_t>(towupper(c));
  for (const auto& k : kKeys)
    if (s == k.name) {
      *vk = k.vk;
      return true;
    }
  if (s.size() == 1 && ((s[0] >= L'A' && s[0] <= L'Z') || (s[0] >= L'0' && s[0] <= L'9'))) {
    *vk = s[0];
    return true;
  }
  return false;
}

int CmdKey(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  UINT vk = 0;
  if (o.positional.size() < 2 || !ParseVk(o.positional[1], &vk)) return Fail("key HWND VK (number or name)", 2);
  UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  LPARAM down = 1 | (static_cast<LPARAM>(scan & 0xff) << 16);
  LPARAM up = down | (static_cast<LPARAM>(1) << 30) | (static_cast<LPARAM>(1) << 31);
  if (!PostMessageW(h, WM_KEYDOWN, vk, down)) return Posted(FALSE, "PostMessage(WM_KEYDOWN)");
  // A key that ends the program (Esc) may have destroyed the window before
  // its key-up is posted: the key was delivered all the same.
  if (!PostMessageW(h, WM_KEYUP, vk, up) && !(GetLastError() == ERROR_INVALID_WINDOW_HANDLE && !IsWindow(h)))
    return Posted(FALSE, "PostMessage(WM_KEYUP)");
  return Posted(TRUE, "PostMessage(WM_KEYUP)");
}

int CmdChar(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  if (o.positional.size() < 2) return Fail("char HWND TEXT", 2);
  for (wchar_t c : o.positional[1])
    if (!PostMessageW(h, WM_CHAR, c, 1)) return Posted(FALSE, "PostMessage(WM_CHAR)");
  return Posted(TRUE, "");
}

int CmdClose(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  return Posted(PostMessageW(h, WM_CLOSE, 0, 0), "PostMessage(WM_CLOSE)");
}

bool SendQuery(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR* result) {
  return SendMessageTimeoutW(h, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, result) != 0;
}

int CmdProgress(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  DWORD_PTR pos = 0, low = 0, high = 0;
  if (!SendQuery(h, PBM_GETPOS, 0, 0, &pos) || !SendQuery(h, PBM_GETRANGE, TRUE, 0, &low) ||
      !SendQuery(h, PBM_GETRANGE, FALSE, 0, &high))
    return Fail("progress bar query timed out");
  Emit(Obj()
           .Str("class", ClassOf(h))
           .Int("pos", static_cast<int>(pos))
           .Int("min", static_cast<int>(low))
           .Int("max", static_cast<int>(high))
           .Json());
  return 0;
}

struct ComInit {
  HRESULT hr;
  ComInit() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComInit() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

std::string HrText(const char* what, HRESULT hr) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " failed, hr 0x%08lx", static_cast<unsigned long>(hr));
  return std::string(what) + buf;
}

int CmdLnk(const Options& o) {
  if (o.positional.empty()) return Fail("lnk PATH", 2);
  ComInit com;
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return Fail(HrText("CoCreateInstance(ShellLink)", hr));
  IPersistFile* file = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (FAILED(hr)) {
    link->Release();
    return Fail(HrText("QueryInterface(IPersistFile)", hr));
  }
  hr = file->Load(o.positional[0].c_str(), STGM_READ);
  if (FAILED(hr)) {
    file->Release();
    link->Release();
    return Fail(HrText("IPersistFile::Load", hr));
  }
  wchar_t path[MAX_PATH * 2] = {0}, raw[MAX_PATH * 2] = {0}, desc[INFOTIPSIZE] = {0}, dir[MAX_PATH * 2] = {0},
          args[INFOTIPSIZE] = {0}, icon[MAX_PATH * 2] = {0};
  int show = 0, icon_index = 0;
  link->GetPath(path, MAX_PATH * 2, nullptr, 0);
  link->GetPath(raw, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
  link->GetDescription(desc, INFOTIPSIZE);
  link->GetShowCmd(&show);
  link->GetWorkingDirectory(dir, MAX_PATH * 2);
  link->GetArguments(args, INFOTIPSIZE);
  link->GetIconLocation(icon, MAX_PATH * 2, &icon_index);
  file->Release();
  link->Release();
  // The show command as stored in the file's ShellLinkHeader (offset 0x3C):
  // Wine 8's IShellLink::Load does not take it over (GetShowCmd answers 1).
  long long header_show = -1;
  HANDLE f = CreateFileW(o.positional[0].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    unsigned char header[0x4C] = {0};
    DWORD got = 0;
    if (ReadFile(f, header, sizeof header, &got, nullptr) && got == sizeof header && header[0] == 0x4C &&
        header[1] == 0 && header[2] == 0 && header[3] == 0)
      header_show = static_cast<long long>(header[0x3C] | (header[0x3D] << 8) | (header[0x3E] << 16) |
                                           (static_cast<unsigned>(header[0x3F]) << 24));
    CloseHandle(f);
  }
  Emit(Obj()
           .Str("path", o.positional[0])
           .Str("target", path)
           .Str("target_raw", raw)
           .Str("description", desc)
           .Int("show_command", header_show >= 0 ? header_show : show)
           .Int("show_command_ishelllink", show)
           .Int("show_command_header", header_show)
           .Str("working_dir", dir)
           .Str("arguments", args)
           .Str("icon_location", icon)
           .Int("icon_index", icon_index)
           .Json());
  return 0;
}

int CmdMkLnk(const Options& o) {
  if (o.positional.size() < 2) return Fail("mklnk PATH TARGET [--args A] [--desc D] [--workdir W] [--show N]", 2);
  ComInit com;
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return Fail(HrText("CoCreateInstance(ShellLink)", hr));
  link->SetPath(o.positional[1].c_str());
  if (o.Has(L"--args")) link->SetArguments(o.Get(L"--args").c_str());
  if (o.Has(L"--desc")) link->SetDescription(o.Get(L"--desc").c_str());
  if (o.Has(L"--workdir")) link->SetWorkingDirectory(o.Get(L"--workdir").c_str());
  if (o.Has(L"--show")) {
    long long show = 0;
    if (ParseSigned(o.Get(L"--show"), &show)) link->SetShowCmd(static_cast<int>(show));
  }
  IPersistFile* file = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr)) {
    hr = file->Save(o.positional[0].c_str(), TRUE);
    file->Release();
  }
  link->Release();
  if (FAILED(hr)) return Fail(HrText("IPersistFile::Save", hr));
  Emit(Obj().Bool("ok", true).Str("path", o.positional[0]).Json());
  return 0;
}

int CmdScreen() {
  RECT work = {0, 0, 0, 0};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  Emit(Obj()
           .Int("width", GetSystemMetrics(SM_CXSCREEN))
           .Int("height", GetSystemMetrics(SM_CYSCREEN))
           .Raw("work_area", RectJson(work))
           .Raw("virtual_screen", Obj()
                                      .Int("left", GetSystemMetrics(SM_XVIRTUALSCREEN))
                                      .Int("top", GetSystemMetrics(SM_YVIRTUALSCREEN))
                                      .Int("width", GetSystemMetrics(SM_CXVIRTUALSCREEN))
                                      .Int("height", GetSystemMetrics(SM_CYVIRTUALSCREEN))
                                      .Json())
           .Json());
  return 0;
}

DWORD TimeoutOption(const Options& o, DWORD def) {
  unsigned long long ms = def;
  if (o.Has(L"--timeout")) ParseNumber(o.Get(L"--timeout"), &ms);
  return static_cast<DWORD>(ms);
}

int CmdWaitWindow(const Options& o) {
  TopLevelFilter f;
  std::string error;
  if (!FilterFromOptions(o, &f, &error)) return Fail(error, 2);
  if (!f.by_class && !f.by_title && !f.by_title_part) return Fail("wait-window needs --class, --title or --title-contains", 2);
  DWORD timeout = TimeoutOption(o, 10000);
  DWORD start = GetTickCount();
  for (;;) {
    std::vector<HWND> found = TopLevelWindows(f);
    if (!found.empty()) {
      Emit(Obj().Raw("window", TopLevelJson(found.front())).Int("count", static_cast<long long>(found.size())).Json());
      return 0;
    }
    if (GetTickCount() - start >= timeout) break;
    Sleep(100);
  }
  return Fail("timeout: no window matched within " + std::to_string(timeout) + " ms");
}

int CmdWaitGone(const Options& o) {
  HWND h;
  if (o.positional.empty() || !ParseHwnd(o.positional[0], &h)) return Fail("wait-gone HWND", 2);
  DWORD timeout = TimeoutOption(o, 10000);
  DWORD start = GetTickCount();
  while (IsWindow(h)) {
    if (GetTickCount() - start >= timeout) return Fail("timeout: window still exists");
    Sleep(100);
  }
  Emit(Obj().Bool("ok", true).Json());
  return 0;
}

// ------------------------------------------------------------------ executable resources

std::wstring VersionText(unsigned long high, unsigned long low) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%lu.%lu.%lu.%lu", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
  return buf;
}

int CmdVersionInfo(const Options& o) {
  if (o.positional.empty()) return Fail("versioninfo PATH", 2);
  const std::wstring& path = o.positional[0];
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return Fail("GetFileVersionInfoSizeW failed, error " + std::to_string(GetLastError()));
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
    return Fail("GetFileVersionInfoW failed, error " + std::to_string(GetLastError()));
  Obj out;
  out.Str("path", path);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    out.UInt("signature", fixed->dwSignature)
        .Str("file_version", VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS))
        .Str("product_version", VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS))
        .UInt("file_os", fixed->dwFileOS)
        .UInt("file_type", fixed->dwFileType);
  }
  WORD* pairs = nullptr;
  std::vector<std::string> translations;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pairs), &length) &&
      pairs != nullptr) {
    for (UINT i = 0; i + 1 < length / 2; i += 2) {
      wchar_t key[16];
      std::swprintf(key, 16, L"%04x%04x", pairs[i], pairs[i + 1]);
      translations.push_back(Quote(std::wstring(key)));
    }
  }
  out.Raw("translations", Array(translations));
  Obj strings;
  if (!translations.empty()) {
    wchar_t key[16];
    std::swprintf(key, 16, L"%04x%04x", pairs[0], pairs[1]);
    static const wchar_t* const kNames[] = {L"CompanyName",     L"FileDescription", L"FileVersion",
                                            L"InternalName",    L"LegalCopyright",  L"OriginalFilename",
                                            L"ProductName",     L"ProductVersion",  L"Comments"};
    for (const wchar_t* name : kNames) {
      const std::wstring query = std::wstring(L"\\StringFileInfo\\") + key + L"\\" + name;
      wchar_t* value = nullptr;
      UINT chars = 0;
      if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars) && value != nullptr)
        strings.Str(Utf8(name).c_str(), std::wstring(value));
    }
  }
  out.Raw("strings", strings.Json());
  Emit(out.Json());
  return 0;
}

std::string HexBytes(const std::vector<BYTE>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (BYTE b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// An icon's pixels: the colour image read as 32-bit top-down rows, the
// alpha taken from the mask.
std::string IconJson(HICON icon) {
  if (icon == nullptr) return "null";
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return "null";
  BITMAP bm = {};
  GetObjectW(info.hbmMask, sizeof bm, &bm);
  const int width = bm.bmWidth;
  const int height = info.hbmColor != nullptr ? bm.bmHeight : bm.bmHeight / 2;
  HDC dc = GetDC(nullptr);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<BYTE> colour(static_cast<size_t>(width) * height * 4);
  std::vector<BYTE> mask(static_cast<size_t>(width) * height * 4);
  if (info.hbmColor != nullptr) GetDIBits(dc, info.hbmColor, 0, height, colour.data(), &bi, DIB_RGB_COLORS);
  GetDIBits(dc, info.hbmMask, 0, height, mask.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  for (size_t i = 0; i < colour.size(); i += 4) colour[i + 3] = mask[i] != 0 ? 0 : 255;
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return Obj().Int("width", width).Int("height", height).Str("pixels", HexBytes(colour)).Json();
}

int CmdExeIcon(const Options& o) {
  if (o.positional.empty()) return Fail("exeicon PATH", 2);
  const std::wstring& path = o.positional[0];
  const UINT groups = ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0);
  HICON large = nullptr, small = nullptr;
  const UINT got = ExtractIconExW(path.c_str(), 0, &large, &small, 1);
  Obj out;
  out.Str("path", path).UInt("groups", groups).UInt("extracted", got);
  out.Raw("large", IconJson(large)).Raw("small", IconJson(small));
  if (large != nullptr) DestroyIcon(large);
  if (small != nullptr) DestroyIcon(small);
  Emit(out.Json());
  return 0;
}

struct SeenWindow {
  HWND hwnd;
  std::wstring cls;
  std::wstring title;
  bool everVisible;
  // The window as the `window` command describes it, when first seen
  // visible: a run that ends quickly can still be looked at.
  std::string firstVisible;
};

struct WatchedProcess {
  DWORD pid;
  std::vector<SeenWindow>* seen;
};

BOOL CALLBACK NoteProcessWindow(HWND h, LPARAM lp) {
  auto* watched = reinterpret_cast<WatchedProcess*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid != watched->pid) return TRUE;
  wchar_t title[512] = {0};
  const int n = GetWindowTextW(h, title, 512);
  const bool visible = IsWindowVisible(h) != FALSE;
  for (SeenWindow& w : *watched->seen) {
    if (w.hwnd == h) {
      w.title.assign(title, n > 0 ? static_cast<size_t>(n) : 0);
      if (visible && !w.everVisible) w.firstVisible = TopLevelJson(h);
      w.everVisible = w.everVisible || visible;
      return TRUE;
    }
  }
  watched->seen->push_back({h, ClassOf(h), std::wstring(title, n > 0 ? static_cast<size_t>(n) : 0), visible,
                            visible ? TopLevelJson(h) : std::string()});
  return TRUE;
}

// shell MS: stands in for the desktop's shell, which Wine's desktop does not
// register: a window of its own made the shell window, kept MS
// milliseconds. An elevated installer takes the shell's user to start the
// installed program, and starts nothing without one.
int CmdShell(const Options& o) {
  unsigned long long ms = 0;
  if (o.positional.empty() || !ParseNumber(o.positional[0], &ms)) return Fail("shell MS", 2);
  HWND window = CreateWindowExW(0, L"STATIC", L"zipsetup test shell", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  using SetShellWindowFn = BOOL(WINAPI*)(HWND);
  const auto setShellWindow = reinterpret_cast<SetShellWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
  if (window == nullptr || setShellWindow == nullptr || !setShellWindow(window))
    return Fail("SetShellWindow failed, error " + std::to_string(GetLastError()));
  Emit(Obj().Str("shell", "ready").Json());
  const ULONGLONG end = GetTickCount64() + ms;
  MSG msg;
  while (GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return 0;
}

// text-extent HWND: whether a caption fits its control at the display's
// scale.
int CmdTextExtent(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  const std::wstring text = TextOf(h);
  HDC dc = GetDC(h);
  if (dc == nullptr) return Fail("GetDC failed");
  DWORD_PTR fontValue = 0;
  SendMessageTimeoutW(h, WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, 2000, &fontValue);
  HFONT font = reinterpret_cast<HFONT>(fontValue);
  LOGFONTW logFont = {};
  const bool described = font != nullptr && GetObjectW(font, sizeof logFont, &logFont) == sizeof logFont;
  // Wine hands no other process's font over: with --font-height the text is
  // measured in the dialog face (DEFAULT_GUI_FONT's) at that height.
  HFONT made = nullptr;
  if (!described && o.Has(L"--font-height")) {
    LOGFONTW given = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof given, &given);
    given.lfHeight = _wtoi(o.Get(L"--font-height").c_str());
    given.lfWidth = 0;
    given.lfWeight = FW_NORMAL;
    given.lfCharSet = DEFAULT_CHARSET;
    made = CreateFontIndirectW(&given);
    font = made;
  }
  HGDIOBJ old = font != nullptr && (described || made != nullptr) ? SelectObject(dc, font) : nullptr;
  SIZE extent = {0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  if (old != nullptr) SelectObject(dc, old);
  if (made != nullptr) DeleteObject(made);
  ReleaseDC(h, dc);
  RECT client = {0, 0, 0, 0};
  GetClientRect(h, &client);
  Obj out;
  out.Str("text", text).Int("cx", extent.cx).Int("cy", extent.cy).Int("client_width", client.right)
      .Int("client_height", client.bottom);
  if (described) {
    out.Int("font_height", logFont.lfHeight).Str("font_face", std::wstring(logFont.lfFaceName));
  } else {
    out.Null("font_height");
  }
  out.Str("measured_with", described ? "control" : made != nullptr ? "given" : "dc");
  Emit(out.Json());
  return 0;
}

int CmdScroll(const Options& o) {
  HWND h;
  int rc;
  if (!NeedWindow(o, 0, &h, &rc)) return rc;
  DWORD_PTR first = 0, lines = 0;
  SendMessageTimeoutW(h, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 2000, &first);
  SendMessageTimeoutW(h, EM_GETLINECOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &lines);
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  const bool got = GetScrollInfo(h, SB_VERT, &info) != FALSE;
  // Where the last character stands in the client area (EM_POSFROMCHAR).
  DWORD_PTR length = 0, position = 0;
  SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
  if (length > 0) SendMessageTimeoutW(h, EM_POSFROMCHAR, length - 1, 0, SMTO_ABORTIFHUNG, 2000, &position);
  RECT client = {0, 0, 0, 0};
  GetClientRect(h, &client);
  Emit(Obj()
           .Int("first_visible_line", static_cast<long long>(first))
           .Int("line_count", static_cast<long long>(lines))
           .Bool("scroll_info", got)
           .Int("pos", info.nPos)
           .Int("page", static_cast<long long>(info.nPage))
           .Int("min", info.nMin)
           .Int("max", info.nMax)
           .Int("last_char_y", static_cast<short>(HIWORD(position)))
           .Int("client_height", client.bottom)
           .Json());
  return 0;
}

// editor: the state file and the behaviour of the one editor window.
struct EditorState {
  std::wstring stateFile;
  bool stubborn = false;
  HWND edit = nullptr;
};
EditorState editor;

void WriteState(const std::wstring& text) {
  HANDLE file = CreateFileW(editor.stateFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string bytes = Utf8(text);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      if (editor.stubborn) {
        WriteState(L"refused");
        return 0;
      }
      WriteState(L"saved: " + TextOf(editor.edit));
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

int CmdEditor(const Options& o) {
  if (o.positional.size() < 2) return Fail("editor TITLE STATEFILE [--stubborn]", 2);
  editor.stateFile = o.positional[1];
  editor.stubborn = o.Has(L"--stubborn");
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = EditorProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = L"ZipSetupTestEditor";
  if (!RegisterClassW(&windowClass)) return Fail("RegisterClassW failed");
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, o.positional[0].c_str(), WS_OVERLAPPEDWINDOW,
                                20, 20, 300, 200, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return Fail("CreateWindowExW failed");
  editor.edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 5, 5, 270,
                                150, window, nullptr, instance, nullptr);
  // Typed, not saved.
  SendMessageW(editor.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"\x672A\x4FDD\x5B58\x7684\x6587\x5B57"));
  ShowWindow(window, SW_SHOWNORMAL);
  WriteState(L"running");
  Emit(Obj().Str("editor", "ready").UInt("hwnd", HandleValue(window)).Json());
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

// hold FILE MS: opens FILE with no sharing, as a program that keeps its
// document open does, says so, and keeps it MS milliseconds.
int CmdHold(const Options& o) {
  unsigned long long ms = 0;
  if (o.positional.size() < 2 || !ParseNumber(o.positional[1], &ms)) return Fail("hold FILE MS", 2);
  HANDLE file = CreateFileW(o.positional[0].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("CreateFileW failed, error " + std::to_string(GetLastError()));
  Emit(Obj().Str("held", Utf8(o.positional[0])).Json());
  Sleep(static_cast<DWORD>(ms));
  CloseHandle(file);
  return 0;
}

int CmdRunWatch(const Options& o) {
  unsigned long long timeout = 0;
  if (o.positional.size() < 2 || !ParseNumber(o.positional[0], &timeout))
    return Fail("run-watch TIMEOUT_MS COMMANDLINE", 2);
  std::vector<wchar_t> command(o.positional[1].begin(), o.positional[1].end());
  command.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return Fail("CreateProcessW failed, error " + std::to_string(GetLastError()));
  CloseHandle(info.hThread);
  std::vector<SeenWindow> seen;
  WatchedProcess watched = {info.dwProcessId, &seen};
  const DWORD start = GetTickCount();
  bool timedOut = false;
  for (;;) {
    EnumWindows(NoteProcessWindow, reinterpret_cast<LPARAM>(&watched));
    if (WaitForSingleObject(info.hProcess, 5) == WAIT_OBJECT_0) break;
    if (GetTickCount() - start >= timeout) {
      timedOut = true;
      TerminateProcess(info.hProcess, 0xDEAD);
      WaitForSingleObject(info.hProcess, 5000);
      break;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  std::vector<std::string> items;
  for (const SeenWindow& w : seen)
    items.push_back(Obj().UInt("hwnd", HandleValue(w.hwnd)).Str("class", w.cls).Str("title", w.title)
                        .Bool("ever_visible", w.everVisible)
                        .Raw("first_visible", w.firstVisible.empty() ? "null" : w.firstVisible).Json());
  Emit(Obj()
           .Int("exit_code", static_cast<long long>(static_cast<int>(code)))
           .Bool("timed_out", timedOut)
           .UInt("pid", info.dwProcessId)
           .Int("elapsed_ms", static_cast<long long>(GetTickCount() - start))
           .Raw("windows", Array(items))
           .Json());
  return 0;
}

// watch WINDOW CONTENT BAR BUTTON [--clicks N] [--answer-on TEXT --answer HWND] [--timeout MS]
// Clicks BUTTON N times (posted, in one go), then reads, about every
// millisecond until WINDOW is gone, CONTENT's text, BAR's position,
// whether BUTTON is enabled and whether WINDOW is visible; each change is a
// state, with the number of reads that saw it. With --answer-on, the first
// read whose text holds TEXT clicks --answer at once: the test needs no
// second process to land inside a short moment.
int CmdWatch(const Options& o) {
  HWND window, content, bar, button;
  int rc;
  if (!NeedWindow(o, 0, &window, &rc) || !NeedWindow(o, 1, &content, &rc) || !NeedWindow(o, 2, &bar, &rc) ||
      !NeedWindow(o, 3, &button, &rc))
    return rc;
  unsigned long long clicks = 0;
  if (o.Has(L"--clicks")) ParseNumber(o.Get(L"--clicks"), &clicks);
  const std::wstring answerOn = o.Get(L"--answer-on");
  HWND answer = nullptr;
  if (!answerOn.empty() && (!ParseHwnd(o.Get(L"--answer"), &answer) || !IsWindow(answer)))
    return Fail("--answer-on needs --answer HWND", 2);
  const DWORD timeout = TimeoutOption(o, 120000);
  struct State {
    std::wstring text;
    long long pos;
    bool enabled, visible;
    long long reads;
  };
  std::vector<State> states;
  std::wstring answeredText;
  bool answered = false, timedOut = false;
  for (unsigned long long i = 0; i < clicks; ++i) PostMessageW(button, BM_CLICK, 0, 0);
  const DWORD start = GetTickCount();
  for (;;) {
    if (GetTickCount() - start >= timeout) {
      timedOut = true;
      break;
    }
    const std::wstring text = TextOf(content);
    DWORD_PTR pos = 0;
    const bool posRead = SendQuery(bar, PBM_GETPOS, 0, 0, &pos);
    const bool enabled = IsWindowEnabled(button) != 0;
    const bool visible = IsWindowVisible(window) != 0;
    // Reads of controls on their way out are no state.
    if (!IsWindow(window) || !IsWindow(content) || !IsWindow(bar) || !IsWindow(button) || !posRead) {
      if (!IsWindow(window)) break;
      Sleep(1);
      continue;
    }
    if (!answered && !answerOn.empty() && text.find(answerOn) != std::wstring::npos) {
      PostMessageW(answer, BM_CLICK, 0, 0);
      answered = true;
      answeredText = text;
    }
    const long long p = static_cast<long long>(pos);
    if (!states.empty() && states.back().text == text && states.back().pos == p &&
        states.back().enabled == enabled && states.back().visible == visible) {
      ++states.back().reads;
    } else {
      states.push_back({text, p, enabled, visible, 1});
    }
    Sleep(1);
  }
  std::vector<std::string> items;
  for (const State& s : states)
    items.push_back(Obj()
                        .Str("text", s.text)
                        .Int("pos", s.pos)
                        .Bool("enabled", s.enabled)
                        .Bool("visible", s.visible)
                        .Int("reads", s.reads)
                        .Json());
  Obj result;
  result.Raw("states", Array(items)).Bool("timed_out", timedOut).Bool("answered", answered);
  if (answered) result.Str("answered_text", answeredText);
  Emit(result.Json());
  return timedOut ? 1 : 0;
}

int CmdArgv(const Options& o) {
  if (o.positional.empty()) return Fail("argv COMMANDLINE", 2);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(o.positional[0].c_str(), &count);
  if (argv == nullptr) return Fail("CommandLineToArgvW failed");
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) items.push_back(Quote(std::wstring(argv[i])));
  LocalFree(argv);
  Emit(Obj().Raw("argv", Array(items)).Json());
  return 0;
}

int Usage() {
  return Fail(
      "usage: zipsetup-driver windows|window|click|press|settext|key|char|close|progress|lnk|mklnk|"
      "screen|wait-window|wait-gone|versioninfo|exeicon|run-watch|watch|argv ...",
      2);
}

}  // namespace

int main() {
  // Sees windows in the pixels they are drawn in, at any display scale:
  // per-monitor aware where Windows has it, else system aware.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  using SetContextFunction = BOOL(WINAPI*)(HANDLE);
  const auto setContext = reinterpret_cast<SetContextFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (setContext == nullptr || !setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) SetProcessDPIAware();
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return Fail("CommandLineToArgvW failed");
  std::vector<std::wstring> args(argv, argv + argc);
  LocalFree(argv);
  if (args.size() < 2) return Usage();
  const std::wstring& cmd = args[1];
  Options o = ParseOptions(args, 2);

  if (cmd == L"windows") return CmdWindows(o);
  if (cmd == L"window") return CmdWindow(o);
  if (cmd == L"click") return CmdClick(o);
  if (cmd == L"mouse-click") return CmdMouseClick(o);
  if (cmd == L"press") return CmdPress(o);
  if (cmd == L"settext") return CmdSetText(o);
  if (cmd == L"key") return CmdKey(o);
  if (cmd == L"char") return CmdChar(o);
  if (cmd == L"close") return CmdClose(o);
  if (cmd == L"progress") return CmdProgress(o);
  if (cmd == L"lnk") return CmdLnk(o);
  if (cmd == L"mklnk") return CmdMkLnk(o);
  if (cmd == L"screen") return CmdScreen();
  if (cmd == L"wait-window") return CmdWaitWindow(o);
  if (cmd == L"wait-gone") return CmdWaitGone(o);
  if (cmd == L"versioninfo") return CmdVersionInfo(o);
  if (cmd == L"exeicon") return CmdExeIcon(o);
  if (cmd == L"run-watch") return CmdRunWatch(o);
  if (cmd == L"hold") return CmdHold(o);
  if (cmd == L"shell") return CmdShell(o);
  if (cmd == L"watch") return CmdWatch(o);
  if (cmd == L"argv") return CmdArgv(o);
  if (cmd == L"text-extent") return CmdTextExtent(o);
  if (cmd == L"scroll") return CmdScroll(o);
  if (cmd == L"editor") return CmdEditor(o);
  return Usage();
}
