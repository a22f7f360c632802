#pragma once

#include <QString>

// The caption of the program's message boxes: the program file's name without folder and extension.
QString applicationTitle();
