#pragma once

/// Host settings of the engine. Class-wide; main thread only, with a live runtime.
class GameHost {
public:
    GameHost() = delete;

    /// Frames per second the engine's frame pacer aims at; 0 or less runs unpaced.
    static void SetTargetFrameRate(int targetFrameRate);
};
