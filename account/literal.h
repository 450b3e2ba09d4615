#pragma once
#include "text/literal.h"

namespace tplpush::account {
using tplpush::Literal;
}
