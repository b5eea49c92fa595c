#pragma once
// The two chip models, numbered as a song file stores them and as a PSID header's model bits name
// them (1 the 6581, 2 the 8580). The classes take ChipModel; the flat interface's int and a song's
// stored byte are converted at the edge by chip_model_from().

namespace sidchip {

enum class ChipModel : int { MOS6581 = 1, MOS8580 = 2 };

// The flat interface's rule for a model number (a song's stored value included): 1 is the 6581,
// anything else the 8580.
constexpr ChipModel chip_model_from(int model) { return model == 1 ? ChipModel::MOS6581 : ChipModel::MOS8580; }

// The model's slot in a per-model table of two (0 the 6581, 1 the 8580).
constexpr int model_slot(ChipModel model) { return model == ChipModel::MOS6581 ? 0 : 1; }

}  // namespace sidchip
