#pragma once

#include <cstddef>
#include <cstdint>

// What the process may still allocate before the system refuses: the least of the address-space limit
// less the address space in use, the memory cgroup's limit less its use, and the memory the system
// reports available. Reads the limits anew at every call.
std::uint64_t availableMemory();

// What a text box takes to hold `bytes` bytes of text in `lines` lines, measured on the box itself.
// `undoable` counts the copy the undo history keeps of an appended text.
std::uint64_t textBoxCost(std::size_t bytes, std::size_t lines, bool undoable);

// What a command may take of availableMemory(), keeping room for drawing, the dialogs and the event loop.
std::uint64_t usableMemory();

// Throws std::bad_alloc unless `bytes` more fit into usableMemory(), so a command can refuse before it
// touches a widget.
void requireMemory(std::uint64_t bytes);

// The longest trajectory, up to `limit` steps, whose points, listing and chart line fit into
// usableMemory() now.
std::int64_t longestTrajectoryThatFits(std::int64_t limit);

// What an analysis takes beside its copies of the two texts, and what its figures then take in the
// analysis window: the texts' working copies and line indices, the running sum (drawn thinned), and
// per step and path of the fan its figures, the walk's state and the chart's lines. An upper estimate.
std::uint64_t analysisCost(std::size_t symbolBytes, std::size_t symbolLines, std::size_t seriesBytes,
                           std::size_t seriesLines, std::int64_t fanSteps, std::int64_t fanPaths);
