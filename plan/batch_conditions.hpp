// SPDX-License-Identifier: MIT
#pragma once
// The conditions on a line's bytes that the batch command's criteria imply, derived from the
// cleaning settings and the criteria in this one place.

#include "plan/conditions.hpp"
#include "rules/criteria.hpp"
#include "rules/filter_line.hpp"

namespace tarvolen {

// `cleaning` holds the two deletions, its tests off.
BatchConditions batch_conditions(const FilterSettings& cleaning, const Criteria& criteria);

}  // namespace tarvolen
