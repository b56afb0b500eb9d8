/*
 * Sets up and tears down the server's windows for each test and reaches them from outside.
 * StartServer writes or removes the settings file before it creates the forms, since the forms
 * read it as they are made. It sets running_ so that TearDown stops a server a test leaves
 * running. StopServer destroys the forms and clears the global form pointers, so Window() gives
 * null until the next start. Join connects a ChatPeer client and logs it in, and the log view and
 * user list are read back as UTF-8.
 */
#include "ServerFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tollos_test {

void ServerFixture::WriteSettings(const std::string& text) {
  std::ofstream(SettingsPath(), std::ios::binary | std::ios::trunc) << text;
}

std::string ServerFixture::ReadSettings() {
  std::ifstream file(SettingsPath(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void ServerFixture::StartServer(const char* settings, bool show) {
  if (settings)
    WriteSettings(settings);
  else
    std::remove(SettingsPath().c_str());
  tollos::ServerPassword.Set(u"");  // as at the start of the process
  Application->CreateForm(tollos::frmMain);
  Application->CreateForm(tollos::frmPassword);
  running_ = true;
  if (show) tollos::frmMain->Show();
}

void ServerFixture::StopServer() {
  running_ = false;
  // Destroying the forms runs the exit that writes the settings file, which tests read right
  // after.
  Application->DestroyForms();
  tollos::frmMain = nullptr;
  tollos::frmPassword = nullptr;
}

std::unique_ptr<ChatPeer> ServerFixture::Join(const std::string& name,
                                              const std::string& password) {
  auto peer = ChatPeer::Connect();
  EXPECT_TRUE(peer) << "nothing listens on 4080";
  if (!peer) return nullptr;
  auto welcome = peer->LogIn(name, password);
  EXPECT_TRUE(welcome) << name << " could not log in";
  if (welcome) {
    EXPECT_EQ(welcome->names.back(), name) << "the newcomer is last in its list";
  }
  return peer;
}

std::vector<std::string> ServerFixture::LogLines() const {
  std::vector<std::string> lines;
  TStrings* log = Window()->RE_Messages->Lines();
  for (int i = 0; i < log->Count(); ++i) lines.push_back(ToUtf8(log->Strings(i)));
  return lines;
}

bool ServerFixture::WaitForLogLines(size_t count, int milliseconds) const {
  return WaitFor([&] { return Window()->RE_Messages->Lines()->Count() >= int(count); },
                 milliseconds);
}

std::vector<std::string> ServerFixture::ListedUsers() const {
  std::vector<std::string> names;
  TStrings* items = Window()->lbUsers->Items();
  for (int i = 0; i < items->Count(); ++i) names.push_back(ToUtf8(items->Strings(i)));
  return names;
}

}  // namespace tollos_test
