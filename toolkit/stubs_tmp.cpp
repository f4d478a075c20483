#include "toolkit/colours.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/menu.h"
#include "toolkit/screen.h"

namespace toolkit {
ToolkitState& Toolkit() { static ToolkitState s; return s; }
void ResetToolkit() { Toolkit() = ToolkitState{}; }
void InitToolkit() { ResetToolkit(); }
int16_t ToolkitError() { return Toolkit().error; }
void SetToolkitError(int16_t code) { Toolkit().error = code; }
Geometry ReadGeometry() { return {}; }
void DrawBox(int, int, int, int, int, int, int, int) {}
void OpenWindow(int, int, int, int, int, int, int) {}
void CloseWindow() {}
void WindowTitle(int, const std::string&, int) {}
void WindowPrint(int, int, const std::string&) {}
int16_t WindowCount() { return Toolkit().count; }
void SetWindowCount(int16_t count) { Toolkit().count = count; }
void WindowRecord(uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&) {}
void PrintAt(int, int, const std::string&, int) {}
void PrintCharsAt(int, int, const std::string&) {}
void PaintAttr(int, int, int, int) {}
uint8_t CharAt(int, int) { return 0; }
uint8_t AttrOf(int, int) { return 0; }
void SaveArea(int, int, int, int, std::vector<uint8_t>&) {}
void RestoreArea(int, int, int, int, const std::vector<uint8_t>&) {}
void HideCursor() {}
void ShowCursor() {}
void SetCursor(int, int) {}
void GetCursor(int&, int&) {}
void HelpLine(int, const std::string&, int, int) {}
std::string WaitKey() { return {}; }
void WaitKey(std::string& key) { key = WaitKey(); }
KeyPress ReadKey() { return {}; }
void SetIdleHook(std::function<void()> hook) { Toolkit().idleHook = std::move(hook); }
int LastKey() { return 0; }
void PutKeys(const uint16_t*, int) {}
void MouseReset() {}
void MouseOff() {}
bool MouseInUse() { return false; }
int FileExists(const std::string&) { return 0; }
void SelectScheme(int) {}
void GetScheme(SchemeTable&) {}
void SetScheme(const SchemeTable&) {}
uint8_t SchemeByte(int) { return 0; }
void ResetScheme() {}
void PullDownMenu(int, int&, const std::string&, std::string&) {}
int MenuChoice() { return 0; }
void MenuClose() {}
}  // namespace toolkit
