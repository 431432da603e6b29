#include "dialogs/about_box.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <fstream>

#include "platform/dialog.h"
#include "platform/profile.h"
#include "toolbox/services.h"

using namespace plat;

namespace {

constexpr int kMemoryItem = 103, kCoprocessorItem = 104, kDiskItem = 105;

// The memory the system could give the program now, in KB (MemAvailable), 0 when unknown.
int32_t FreeMemoryKB() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  long long value = 0;
  std::string unit;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
  }
  return 0;
}

// Free space, in MB, of the disk that holds the program's configuration (its settings file).
double FreeDiskMB() {
  struct statvfs s;
  if (statvfs(ConfigDirectory().c_str(), &s) != 0 && statvfs("/", &s) != 0) return 0;
  return static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize) / 1048576.0;
}

BOOL AboutProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemText(h, kMemoryItem, FormatFreeMemory(FreeMemoryKB()).c_str());
    // Every processor this program runs on computes its reals in the x87 unit.
    char line[64];
    std::snprintf(line, sizeof line, "%sinstalled", "");
    SetDlgItemText(h, kCoprocessorItem, line);
    std::snprintf(line, sizeof line, "%.2f MB", FreeDiskMB());
    SetDlgItemText(h, kDiskItem, line);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(uint32_t(wp)) == IDOK || LOWORD(uint32_t(wp)) == IDCANCEL)) {
    EndDialog(h, LOWORD(uint32_t(wp)));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

std::string FormatFreeMemory(int32_t kb) {
  char text[32];
  if (kb < 1000) std::snprintf(text, sizeof text, "%li KB", static_cast<long>(kb));
  else std::snprintf(text, sizeof text, "%li,%03li KB", static_cast<long>(kb / 1000), static_cast<long>(kb % 1000));
  return text;
}

void RunAboutBox(HWND parent) { DialogBoxParam(GetResourceInstance(), "cAboutDialog", parent, AboutProc, 0); }
