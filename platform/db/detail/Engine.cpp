/*
 * Keeps one login prompt for the whole process, null until one is set.
 */
#include "Engine.h"

namespace detail {

namespace {
LoginPrompt gLoginPrompt = nullptr;
}  // namespace

void SetLoginPrompt(LoginPrompt Prompt) { gLoginPrompt = Prompt; }

LoginPrompt CurrentLoginPrompt() { return gLoginPrompt; }

}  // namespace detail
