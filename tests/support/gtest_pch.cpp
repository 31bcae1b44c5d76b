// Anchors the suites' precompiled GoogleTest header (tests/CMakeLists.txt).
