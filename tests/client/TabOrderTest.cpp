// The Tab order of the client's windows, one table per window as the form descriptions give it:
// Tab goes through the table from its first row and comes back to the first.
#include "ClientWindow.h"
#include "TabWalk.h"

namespace {

class ClientTabOrder : public ClientWindowTest {};

std::vector<std::string> Round(std::vector<std::string> order) {
  order.push_back(order.front());
  return order;
}

TEST_F(ClientTabOrder, MainWindow) {
  const std::vector<std::string> order = {"lbUsers",     "btnLogIn",   "btnLogOut",
                                          "RE_Messages", "txtMessage", "btnSend"};
  StartProgram();
  EXPECT_EQ(TabWalk(form(), form().lbUsers, static_cast<int>(order.size())), Round(order));
  EndProgram();
}

TEST_F(ClientTabOrder, OptionsDialog) {
  // The two group boxes take no focus themselves: their check boxes stand at their place.
  const std::vector<std::string> order = {"txtRemoteHost",  "txtUserName",  "txtPassword",
                                          "cbSoundMessage", "cbSoundLogIn", "cbSoundLogOut",
                                          "cbFlashMessage", "cbFlashLogIn", "cbFlashLogOut",
                                          "btnOK",          "btnCancel"};
  StartProgram();
  tollo::TfrmOptions& options = *tollo::frmOptions;
  EXPECT_EQ(TabWalk(options, options.txtRemoteHost, static_cast<int>(order.size())), Round(order));
  options.Hide();
  EndProgram();
}

}  // namespace
