// Placeholder until the start-up tables are built.
#include "demo/steps.hpp"

namespace tables {
void precalculateTables() {}
void resetTablesState() {}
}  // namespace tables
