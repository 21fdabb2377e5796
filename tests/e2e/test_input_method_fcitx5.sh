#!/usr/bin/env bash
# The Japanese input test through fcitx5 and its mozc input method (Qt's fcitx input context),
# the same keys and checks as through ibus.
IM_FRAMEWORK=fcitx5
E2E_TEST_NAME=test_input_method_fcitx5
source "$(dirname "${BASH_SOURCE[0]}")/test_input_method.sh"
