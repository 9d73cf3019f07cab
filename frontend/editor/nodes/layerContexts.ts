// What the workspace tells each layer node about its layer: how it blends
// with what lies under it, and what its locks take away.
import { createContext, useContext } from 'react';
import type { BlendMode, LayerLock } from '../../album/model';

export const BlendContext = createContext<BlendMode | undefined>(undefined);

export interface LockFlags {
  // No dragging, turning or resizing.
  pos: boolean;
  // No double-click editing and no photo drags.
  content: boolean;
}

const UNLOCKED: Readonly<LockFlags> = Object.freeze({ pos: false, content: false });
const ALL: Readonly<LockFlags> = Object.freeze({ pos: true, content: true });
const POSITION: Readonly<LockFlags> = Object.freeze({ pos: true, content: false });
const CONTENT: Readonly<LockFlags> = Object.freeze({ pos: false, content: true });

export const LockContext = createContext<LockFlags>(UNLOCKED);

// The flags of a lock entry; none without one (the context's default applies).
export function lockFlagsOf(lock: LayerLock | undefined): Readonly<LockFlags> | undefined {
  if (!lock) return undefined;
  if (lock.all || (lock.position && lock.content)) return ALL;
  if (lock.position) return POSITION;
  return CONTENT;
}

export const useBlend = () => useContext(BlendContext);
export const useLocks = () => useContext(LockContext);
