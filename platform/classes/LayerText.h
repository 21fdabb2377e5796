#pragma once
// The layer's user-visible texts go through Qt's translation catalogs under one context, so that
// the Japanese catalog (translations/platform_ja.ts) covers them all.

#include <QCoreApplication>

#define LAYER_TEXT(source) QCoreApplication::translate("platform", source)
