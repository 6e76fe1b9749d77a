#pragma once
// The one check of a view that follows the workspace's lists by their change sets
// (Workspace::courierChanges() and the others): what it derived at one records revision
// is brought up to date by a change set alone only when the set leads from that revision
// to the present one; from anywhere else it reads the lists anew.

#include "core/workspace.h"

#include <QtGlobal>

#include <optional>

namespace record_changes {

// Whether `changes` lead from `seen`, the records revision a view derived something at
// (none: nothing derived yet), to `now`, the present one.
inline bool leadsFrom(const Workspace::RecordChanges& changes, std::optional<quint64> seen, quint64 now) {
  return seen && changes.from == *seen && changes.to == now;
}

}  // namespace record_changes
