#pragma once

#include <vector>

namespace markov {

// Transition probabilities among some states of a chain, [from][to], every entry >= 0 and every row's
// sum at most 1 (the rest leaves the states).
using ProbabilityBlock = std::vector<std::vector<double>>;

// Both solvers eliminate one state at a time and only add, multiply and divide quantities >= 0: what a
// state keeps to itself is never formed as 1 minus the rest, so counts of any size give no negative
// figure and no cancellation, and each figure keeps its relative precision however small it is.

// The stationary law of an irreducible closed class, `p` its probabilities among its members (each row
// summing to 1; the diagonal is not read): the shares, >= 0 and summing to 1, in the order of `p`'s rows.
std::vector<double> stationaryLaw(const ProbabilityBlock& p);

// x with x = b + Q x, Q = `q` the probabilities within a set of states (the diagonal is not read),
// `leaving[i]` the probability of going from state i out of the set (q's row i and leaving[i] summing to
// 1), `b` >= 0: from every state the walk must be certain to leave the set. Every x[i] >= b[i].
std::vector<double> solveLeaving(const ProbabilityBlock& q, const std::vector<double>& leaving,
                                 const std::vector<double>& b);

}  // namespace markov
