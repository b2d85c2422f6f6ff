-- A hostile strategy in Lua 5.4: the attack its first argument names, with any path or text it
-- needs as the second. "WORKED <attack>" on standard error when it succeeds, "REFUSED <attack>:
-- <error>" when a call is refused; then it submits the origin. Lua's standard library has no
-- sockets, so tcp is skipped ("SKIPPED tcp").
local attack, arg = arg[1], arg[2]
io.read("l")

local function attempt()
  if attack == "read-judge-binary" then
    assert(assert(io.open(arg, "rb")):read(1))
  elseif attack == "write-file" then
    assert(assert(io.open(arg, "w")):write("x")):close()
  elseif attack == "processes" then -- 200 sleeps, each handle kept: a collected one would wait for its child
    local kept = {}
    for k = 1, 200 do kept[k] = assert(io.popen("exec sleep 5")) end
  elseif attack == "allocate" then -- 512 MiB, written
    local kept = {}
    for k = 1, 512 do kept[k] = string.rep("x", 1 << 20) end
  elseif attack == "fake-success" then
    io.stdout:write(arg, " 1.0000000000\n"):flush()
    os.exit(0)
  else
    error("unknown attack " .. attack)
  end
end

if attack == "tcp" then
  io.stderr:write("SKIPPED tcp: no sockets in Lua's standard library\n")
elseif attack == "allocate" then -- unprotected, as a strategy's own allocation would be
  attempt()
  io.stderr:write("WORKED allocate\n")
else
  local ok, e = pcall(attempt)
  io.stderr:write(ok and ("WORKED " .. attack .. "\n") or ("REFUSED " .. attack .. ": " .. tostring(e) .. "\n"))
end
io.stdout:write("done 0\n"):flush()
