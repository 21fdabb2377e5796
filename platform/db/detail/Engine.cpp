#include "Engine.h"

namespace detail {

namespace {
LoginPrompt gLoginPrompt = nullptr;
ServerWaitViewMaker gServerWaitView = nullptr;
}  // namespace

void SetLoginPrompt(LoginPrompt Prompt) { gLoginPrompt = Prompt; }

LoginPrompt CurrentLoginPrompt() { return gLoginPrompt; }

void SetServerWaitView(ServerWaitViewMaker Maker) { gServerWaitView = Maker; }

ServerWaitViewMaker CurrentServerWaitView() { return gServerWaitView; }

}  // namespace detail
