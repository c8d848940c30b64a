#pragma once

// Placeholder until the level classes land.
class RmsWindow
{
public:
    void prepare (float, float, int) {}
    void push (float) {}
    float getRms() const { return 0.0f; }
};
