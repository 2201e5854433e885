#pragma once

namespace veltra_edit {

class FeatureManager;

// Creates and registers every feature of this build in the fixed order.
void registerAllFeatures(FeatureManager &manager);

}  // namespace veltra_edit
