#pragma once
// The component class library's core, in one include.
#include "Component.h"
#include "Methods.h"
#include "Strings.h"
#include "SysUtils.h"
#include "TypInfo.h"
