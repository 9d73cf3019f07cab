// What each content node accepts from the selection handles: which anchors,
// whether the ratio of sides is kept, and the smallest box a resize may
// reach. The workspace's transformer reads these when it attaches to a node.
type HandleAnchor =
  | 'top-left'
  | 'top-center'
  | 'top-right'
  | 'middle-left'
  | 'middle-right'
  | 'bottom-left'
  | 'bottom-center'
  | 'bottom-right';

const CORNERS: readonly HandleAnchor[] = ['top-left', 'top-right', 'bottom-left', 'bottom-right'];
const ALL: readonly HandleAnchor[] = [
  'top-left',
  'top-center',
  'top-right',
  'middle-left',
  'middle-right',
  'bottom-left',
  'bottom-center',
  'bottom-right',
];

export interface HandleRules {
  anchors: readonly HandleAnchor[];
  keepRatio: boolean;
  minW: number;
  minH: number;
  rotate: boolean;
  resize: boolean;
}

export type HandledNode =
  | { kind: 'text'; resizeWidth: boolean; mode: 'plain' | 'arc' | 'rich' }
  | { kind: 'templateText' }
  | { kind: 'typo' }
  | { kind: 'picture' }
  | { kind: 'vector' };

export function handleRules(node: HandledNode, positionLocked = false): HandleRules {
  let rules: Omit<HandleRules, 'rotate' | 'resize'>;
  switch (node.kind) {
    case 'text':
      if (node.resizeWidth && node.mode !== 'arc') {
        // Corners scale the text whole; the sides re-wrap it at its size.
        rules = { anchors: [...CORNERS, 'middle-left', 'middle-right'], keepRatio: true, minW: 8, minH: 6 };
      } else {
        rules = { anchors: node.mode === 'plain' ? ALL : CORNERS, keepRatio: false, minW: 8, minH: 6 };
      }
      break;
    case 'templateText':
      rules = { anchors: CORNERS, keepRatio: true, minW: 8, minH: 6 };
      break;
    case 'typo':
      rules = { anchors: CORNERS, keepRatio: true, minW: 12, minH: 10 };
      break;
    case 'picture':
      rules = { anchors: CORNERS, keepRatio: true, minW: 10, minH: 10 };
      break;
    case 'vector':
      rules = { anchors: ALL, keepRatio: false, minW: 10, minH: 10 };
      break;
  }
  return { ...rules, rotate: !positionLocked, resize: !positionLocked };
}

// A resize below the smallest box keeps the previous box.
export function acceptBox<B extends { width: number; height: number }>(rules: HandleRules, previous: B, next: B): B {
  return Math.abs(next.width) < rules.minW || Math.abs(next.height) < rules.minH ? previous : next;
}
