// Headless test support: an application on the headless platform with a
// virtual clock, synthetic mouse input and frames as images.
#pragma once
