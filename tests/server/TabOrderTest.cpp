// The Tab order of the server's windows, one table per window as the form descriptions give it:
// Tab goes through the table from its first row and comes back to the first.
#include "ServerFixture.h"
#include "TabWalk.h"

namespace tollos_test {
namespace {

class ServerTabOrder : public ServerFixture {};

std::vector<std::string> Round(std::vector<std::string> order) {
  order.push_back(order.front());
  return order;
}

TEST_F(ServerTabOrder, MainWindow) {
  const std::vector<std::string> order = {"lbUsers", "RE_Messages"};
  StartServer();
  EXPECT_EQ(TabWalk(*Window(), Window()->lbUsers, static_cast<int>(order.size())), Round(order));
}

TEST_F(ServerTabOrder, PasswordDialog) {
  const std::vector<std::string> order = {"txtPassword", "btnOK", "btnCancel"};
  StartServer();
  tollos::TfrmPassword& dialog = *tollos::frmPassword;
  EXPECT_EQ(TabWalk(dialog, dialog.txtPassword, static_cast<int>(order.size())), Round(order));
  dialog.Hide();
}

}  // namespace
}  // namespace tollos_test
