// With contest/wasteful.cpp around a strategy's sources: its go is renamed, to be called after
// the waste.
#define go strategyGo
