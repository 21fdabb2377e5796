#pragma once
// The layer's user-visible texts go through Qt's translation catalogs under one context,
// "platform": the Japanese catalogs (translations/*_ja.ts, split by the part of the layer that
// says them) hold them all in that context.

#include <QCoreApplication>

#define LAYER_TEXT(source) QCoreApplication::translate("platform", source)
