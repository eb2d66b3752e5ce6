#pragma once
// The edit mode an area of the question-area step is in; the view paints its
// buttons by it and the tools route clicks by it.
enum Mode { ModeShown = 0, ModeEdited = 1, ModeFormat = 2, ModePanel = 3, ModeFraming = 4, ModePicking = 5 };
