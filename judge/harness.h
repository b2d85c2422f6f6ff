// Test and fuzz builds of the judge only (compiled with GRADER_HARNESS, which also leaves out the
// program's entry): start a fresh run without standard input, add seed points, and read the
// judge's counters. The strategy's program never sees these.
#pragma once

// Forgets every point, object and step, sets the target and seeds (0, 0) and (1, 0).
void grader_start(double targetX, double targetY);

// Appends a point as if an intersection had found it, without a step; returns its index.
int grader_seed(double x, double y);

int grader_steps();
// Sets the step count, for the counter's largest values.
void grader_set_steps(int n);
int grader_point_count();
int grader_window_size();

// Writes the stored coordinates of point i; returns false, writing nothing, when there is none.
bool grader_point(int i, double &x, double &y);
