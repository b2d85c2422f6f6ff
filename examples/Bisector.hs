-- A strategy in one file of Haskell, with the protocol written out: the midpoint (0.5, 0) of the
-- seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
--   ghc -O -outputdir /tmp/bisector-hs -o bisector-hs Bisector.hs   (also -threaded; fully static: -static -optl-static)
--   echo "0.5 0" | build/construct-judge ./bisector-hs
import System.IO

-- Every line flushed: the judge answers only what it has received.
send :: String -> IO ()
send line = putStrLn line >> hFlush stdout

-- The points that an intersection appended: index, x, y each.
intersect :: IO [(Int, Double, Double)]
intersect = do
  send "intersect"
  _ : fields <- words <$> getLine
  return (points fields)
  where
    points (i : x : y : rest) = (read i, read x, read y) : points rest
    points _ = []

main :: IO ()
main = do
  _ <- getLine -- the target, "x y"
  send "circle 0 0 1" -- around (0, 0) through (1, 0)
  send "circle 1 1 0" -- around (1, 0) through (0, 0)
  [(a, _, ya), (b, _, yb)] <- intersect -- (0.5, +-sqrt 3 / 2)
  send (if ya > yb then "line " ++ show a ++ " " ++ show b else "line " ++ show b ++ " " ++ show a)
  send "line 0 1"
  (m, _, _) : _ <- intersect -- the bisector meets the x-axis at (0.5, 0)
  send ("done " ++ show m)
