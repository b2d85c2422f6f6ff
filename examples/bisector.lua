#!/usr/bin/lua5.4
-- A strategy in one file of Lua 5.4, with the protocol written out: the midpoint (0.5, 0) of the
-- seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
--   echo "0.5 0" | build/construct-judge lua5.4 examples/bisector.lua
--   echo "0.5 0" | build/construct-judge examples/bisector.lua
io.stdout:setvbuf("line") -- every line flushed: the judge answers only what it has received

local function send(line) io.write(line, "\n") end

local function intersect()
  send("intersect")
  local f = {}
  for field in io.read("l"):gmatch("%S+") do f[#f + 1] = field end
  local points = {}
  for k = 2, #f, 3 do points[#points + 1] = {math.tointeger(tonumber(f[k])), tonumber(f[k + 1]), tonumber(f[k + 2])} end
  return points
end

io.read("l") -- the target, "x y"
send("circle 0 0 1") -- around (0, 0) through (1, 0)
send("circle 1 1 0") -- around (1, 0) through (0, 0)
local p = intersect() -- (0.5, +-sqrt 3 / 2)
if p[1][3] > p[2][3] then send("line " .. p[1][1] .. " " .. p[2][1]) else send("line " .. p[2][1] .. " " .. p[1][1]) end
send("line 0 1")
send("done " .. intersect()[1][1]) -- the bisector meets the x-axis at (0.5, 0)
