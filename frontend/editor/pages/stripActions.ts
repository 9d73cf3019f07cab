// The pages strip's own actions, registered while it is shown.
import type { Action } from '../../shared/actions/registry';

export function stripActions(selectAll: () => void): Action[] {
  return [{ id: 'selectAllSpreads', label: 'Select all', keys: ['ctrl+a'], context: 'strip', run: selectAll }];
}
