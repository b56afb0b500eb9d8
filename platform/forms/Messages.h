#pragma once
// The window messages the programs handle or send, with the values they have elsewhere.
#include <cstdint>

constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned WM_HOTKEY = 0x0312;
constexpr unsigned WM_VSCROLL = 0x0115;

// WM_VSCROLL's request (its wParam).
constexpr unsigned SB_LINEUP = 0;
constexpr unsigned SB_LINEDOWN = 1;
constexpr unsigned SB_PAGEUP = 2;
constexpr unsigned SB_PAGEDOWN = 3;
constexpr unsigned SB_TOP = 6;
constexpr unsigned SB_BOTTOM = 7;

// WM_SYSCOMMAND's command word.
constexpr unsigned SC_SIZE = 0xF000;
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;

struct TWMSysCommand {
  unsigned Msg = WM_SYSCOMMAND;
  unsigned CmdType = 0;
  int XPos = 0;
  int YPos = 0;
  std::intptr_t Result = 0;
};

struct TWMHotKey {
  unsigned Msg = WM_HOTKEY;
  std::intptr_t HotKey = 0;  // the id given to RegisterHotKey
  std::intptr_t Unused = 0;
  std::intptr_t Result = 0;
};
