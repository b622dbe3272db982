@echo off
rem clears the client cache
