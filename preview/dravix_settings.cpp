// The preview's settings file (see dravix_settings.h).
#include "preview/dravix_settings.h"

#include <cstdio>

#include "platform/win/files/win_profile.h"

namespace dravix_settings {

// Reads and writes the preview's window and image sizes as integers in one profile section. The
// readers go through Read and SaveWindow through Write, so an empty path yields defaults and saves
// nothing.
int Read(const char* iniPath, const char* key, int defaultValue) {
  if (!iniPath || !*iniPath) return defaultValue;
  return static_cast<int>(GetPrivateProfileIntA(kSection, key, defaultValue, iniPath));
}

void Write(const char* iniPath, const char* section, const char* key, int value) {
  if (!iniPath || !*iniPath) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  WritePrivateProfileStringA(section, key, text, iniPath);
}

int ReadWindowFlag(const char* iniPath) { return Read(iniPath, "WINDOWFLAG", kDefaultWindowFlag); }

RECT ReadWindowRect(const char* iniPath) {
  RECT r;
  r.left = Read(iniPath, "XPOINT", kDefaultPoint);
  r.top = Read(iniPath, "YPOINT", kDefaultPoint);
  // From here the rectangle holds sizes, not edges: with no file, right is 768, though the window
  // spans 80 to 848.
  r.right = Read(iniPath, "XSIZE_WINDOW", kDefaultWindowSize);
  r.bottom = Read(iniPath, "YSIZE_WINDOW", kDefaultWindowSize);
  return r;
}

// The margin also comes off the default: a missing height gives 760 - 90 = 670.
void ReadFitBox(const char* iniPath, int* width, int* height) {
  *width = Read(iniPath, "XSIZE_IMAGE", kDefaultImageSize);
  *height = Read(iniPath, "YSIZE_IMAGE", kDefaultImageSize) - kImageHeightMargin;
}

void SaveWindow(const char* iniPath, const WINDOWPLACEMENT* placement, const RECT& windowRect) {
  if (placement) {
    const RECT& n = placement->rcNormalPosition;
    // A minimised window is stored as 5 too, so the flag never records it as minimised.
    Write(iniPath, kSection, "WINDOWFLAG", placement->showCmd == kShowMaximized ? 3 : 5);
    Write(iniPath, kSection, "XPOINT", n.left);
    Write(iniPath, kSection, "YPOINT", n.top);
    Write(iniPath, kSection, "XSIZE_WINDOW", n.right - n.left);
    Write(iniPath, kSection, "YSIZE_WINDOW", n.bottom - n.top);
  }
  // These come from the current rectangle, so a maximised window stores its maximised size here
  // and its restored size above.
  Write(iniPath, kSection, "XSIZE_IMAGE", windowRect.right - windowRect.left);
  Write(iniPath, kSection, "YSIZE_IMAGE", windowRect.bottom - windowRect.top);
}

}  // namespace dravix_settings
