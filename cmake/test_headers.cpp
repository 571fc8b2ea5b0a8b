// The one file of the target that precompiles the tests' common headers
// (cmake/Testing.cmake); it includes them through the build and defines
// nothing.
