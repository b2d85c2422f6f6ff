// The judge's side of a strategy's messages, the same for construct-judge and the interactor:
// each line checked as a message and handed to the judge's operations, each reply queued.
#pragma once

#include "protocol.h"

#include <string>

// Intersections a run may make: far beyond any construction that scores (0 from 163 steps on),
// and a bound on the point table, which grows by two points at most a step.
const int stepLimit = 1 << 20;

// What one line did.
struct Taken {
    Broken fault = Broken::none; // the line is not a message
    bool limit = false;          // an intersection beyond stepLimit, not made
    bool done = false;           // the strategy submitted point index
    int index = 0;
};

// Takes one line (without its line feed): defines an object, or intersects and appends the reply
// to replies (steps counts the intersections), or tells the submission or the fault.
Taken takeMessage(const char *text, size_t length, std::string &replies, int &steps);
