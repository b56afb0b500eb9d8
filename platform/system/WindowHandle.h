#pragma once
// A window's identity as the programs pass it around (the owner of a message box, the
// window in front). Only platform/ knows what it points to.
struct HWND__;
using HWND = HWND__*;
