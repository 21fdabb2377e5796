#pragma once
// The windows the data-access layer shows through the controls, which it knows nothing of:
// installed into it by the application's start-up (TApplication::Initialize), and by a test
// that needs them the same way.

namespace detail {

// The login dialog, asked for a server's user name and password (LoginDialog.cpp).
void InstallLoginDialog();
// The wait box of a request to a server that has not answered for half a second
// (ServerWaitBox.cpp).
void InstallServerWaitBox();

}  // namespace detail
