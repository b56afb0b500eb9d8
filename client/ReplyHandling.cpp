// What a reply changes in the main window: TClientThread::ProcessReply, in the UI thread.
#include "ChatProtocol.h"
#include "ClientThread.h"
#include "Main.h"
#include "REVerkly.h"
#include "ReplyText.h"
#include "Verkly.h"
#include "system/Beep.h"
#include "system/ForegroundWindow.h"
#include "system/MessageBox.h"

namespace tollo {

namespace {

// Beep, then flash, each as its setting says, only while the window is not in front.
void DrawAttention(bool Sound, bool Flash) {
  if (frmMain->Handle() == GetForegroundWindow()) return;
  if (Sound) MessageBeep(MB_OK);
  if (Flash) frmMain->TimerFlash->SetEnabled(true);
}

}  // namespace

void TClientThread::ProcessReply() {
  try {
    const bool swedish = IsSwedish();
    const String time = HourMinuteStr(Now());
    if (ReplyKind == ChatProtocol::WelcomeList || ReplyKind == ChatProtocol::UserLoggedIn ||
        ReplyKind == ChatProtocol::UserLoggedOut) {
      frmMain->lbUsers->Items()->SetCommaText(ReplyData);
      frmMain->lblUsers->SetCaption(
          UsersLabelCaption(swedish, FormatThousands(frmMain->lbUsers->Count())));
      AddColoredLine(frmMain->RE_Messages, NoticeLine(swedish, ReplyKind, ReplyName, time),
                     clGreen, {});
      if (ReplyKind == ChatProtocol::UserLoggedIn) DrawAttention(SoundLogIn, FlashLogIn);
      if (ReplyKind == ChatProtocol::UserLoggedOut) DrawAttention(SoundLogOut, FlashLogOut);
    } else if (ReplyKind == ChatProtocol::ChatRelay) {
      const bool own = UpperStr(ReplyName) == UpperStr(LogInUserName);
      AddColoredLine(frmMain->RE_Messages, ChatLine(ReplyName, ReplyData, time),
                     own ? clMaroon : clNavy, {});
      if (!own) DrawAttention(SoundMessage, FlashMessage);
    }
  } catch (...) {
    // Swallowed: the rest of this reply is skipped and the reader goes on.
  }
}

}  // namespace tollo
