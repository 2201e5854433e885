# The configuration users run: ./run.sh builds the program with it and
# ./test.sh builds and tests every suite with it, so that what is tested is
# what is run (cmake -C cmake/release.cmake ...).
set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
set(VELTRA_SANITIZE OFF CACHE BOOL "" FORCE)
set(VELTRA_WERROR ON CACHE BOOL "" FORCE)
