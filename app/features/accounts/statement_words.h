#pragma once
// The money wording lives with the money views in the kit (kit/forms/statement_words.h);
// this header keeps the accounts' include working.
#include "kit/forms/statement_words.h"
