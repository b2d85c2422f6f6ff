// Trees prepared once, which boxes enter (box.cpp says how): the stamp that ties a tree to this
// build and a plan, how a judge trusts a tree, where root keeps the tree of what every box shares
// (/run/construct-judge), how a stale one is replaced, and their removal.
//
// A tree is a mount namespace, made by a builder process of the judge's (buildTree) and held by a
// descriptor: the tree of the shared entries (the system's folders, /etc's, the devices) is
// bound under treeFolder, a folder of root's alone on a private mount of its own, one for each
// stamp, and lives until it is stale, removed (construct-judge --remove-boxes) or the machine
// restarts; it holds nothing of any strategy's. A tree of a batch's whole plan, strategy's files
// too, lives only as long as the descriptors that tools/evaluate hands its judgings.
#pragma once

#include "box.h"

#include <cstdio>
#include <string>

// Where root keeps the trees of the shared entries.
extern const char *const treeFolder;

// What a tree prepared for the plan's first count entries says in its /proc/construct-box: this
// build's layout of trees and a digest of the entries, with the host files' identities. A file
// replaced since (by rename, as upgrades replace /etc/ld.so.cache) makes another stamp.
std::string treeStamp(const BoxPlan &plan, size_t count);

// Whether fd is a mount namespace owned by the judge's own user namespace (made by root, as the
// judge is); why not, where not.
bool trustedTree(int fd, std::string &why);

// Makes the tree of the plan's first count entries in a new mount namespace, with stamp: its
// descriptor (close-on-exec), or -1 with why.
int buildTree(const BoxPlan &plan, size_t count, const std::string &stamp, std::string &why);

// In the judge, as root: the tree of the plan's shared entries with stamp, from treeFolder;
// built and bound there now where the folder has none (under the folder's lock, so that judges
// starting at once build it once), removing what is stale of this layout and what is no tree of
// root's. -1 where none is to be had here (the box is then built whole), with a line for the
// judge to say in note where one is worth saying.
int sharedTree(const BoxPlan &plan, const std::string &stamp, std::string &note);

// construct-judge --remove-boxes, as root: every tree in treeFolder, then the folder and its
// mount; what was removed, one line on out. False, with why, on a failure.
bool removeTrees(std::FILE *out, std::string &why);
