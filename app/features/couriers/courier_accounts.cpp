#include "features/couriers/courier_accounts.h"

// The courier money dialog lives with the other money accounts
// (features/accounts/courier_account_views.cpp); the stops dialog in courier_stops.cpp.
